/*
 * Creates a project through a scheduler job and checks the folder and name typed for it. Start
 * sets the shared status to Waiting and submits a job that calls ProjectService::BuildProject,
 * whose progress callback moves the stage on until the job stores Created or Failed. Busy, Status
 * and Acknowledge use that status under the same mutex, so they can be called while the job runs.
 * A finished result stays until Acknowledge or the next Start clears it. The free functions
 * suggest a place, check the typed texts and probe for write access; Start calls none of them, so
 * that is up to its caller.
 */
#include "launcher/project_creation.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <system_error>

#include "core/foundation/path_text.h"
#include "launcher/user_documents.h"

namespace fs = std::filesystem;

namespace quorin::editor::launcher {
namespace {

// Looks at the entry itself without following a link, so a link whose target is gone still counts
// as a taken name. An entry that cannot be examined counts as absent.
bool EntryExists(const fs::path& p) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(p, ec);
    return !ec && fs::exists(status);
}

// Follows links, unlike EntryExists: a link to a folder is a folder here. A failed lookup gives
// false.
bool IsFolder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(fs::status(p, ec));
}

std::string Upper(std::string text) {
    // Only ASCII letters change, so the bytes of accented UTF-8 letters pass through untouched.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool ReservedName(const std::string& name) {
    // Only the part before the first dot counts, in either case: "nul.txt" becomes "NUL" and is
    // refused, and so is "com1.jogo". "COM10" passes because its stem has five characters, and
    // "COM0" because the digit has to be 1 to 9.
    const std::string stem = Upper(name.substr(0, name.find('.')));
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

std::string NameProblem(const std::string& name) {
    if (name.empty()) return "Dê um nome ao projeto.";
    if (name.find_first_of("<>:\"/\\|?*") != std::string::npos)
        return "O nome não pode ter < > : \" / \\ | ? *";
    for (char c : name) {
        // Where char is signed, the bytes of an accented letter are negative and would pass for
        // control characters without this cast.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) return "O nome tem caracteres de controle.";
    }
    if (name.back() == '.') return "O nome não pode terminar com ponto.";
    // Refused here too, so a project made here can be opened on Windows.
    if (ReservedName(name)) return "Esse nome é reservado pelo Windows.";
    // The limit counts bytes, so an accented letter in UTF-8 takes two or more of the 120.
    if (name.size() > 120) return "O nome passa de 120 bytes.";
    return {};
}

}  // namespace

std::string CreationStageText(CreationStage stage) {
    switch (stage) {
        case CreationStage::Waiting:
            return "Aguardando a vez na fila de trabalho";
        case CreationStage::CreatingFolders:
            return "Criando as pastas, o projeto.quorin e o mapa inicial";
        case CreationStage::WritingScripts:
            return "Gravando o script inicial e a configuração do VS Code";
        case CreationStage::RegisteringRuntime:
            return "Registrando o runtime no projeto.quorin";
        case CreationStage::Created:
            return "Projeto criado";
        case CreationStage::Failed:
            return "A criação não terminou";
        default:
            return {};
    }
}

ProjectCreation::ProjectCreation(core::jobs::Scheduler& scheduler)
    : scheduler_(scheduler), shared_(std::make_shared<Shared>()) {}

ProjectCreation::~ProjectCreation() { scheduler_.Drain(owner_); }

void ProjectCreation::Close() { scheduler_.Drain(owner_); }

bool ProjectCreation::Busy() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    const CreationStage s = shared_->status.stage;
    // This relies on the enum's order: a stage added for a running job has to stand between these
    // two, or Busy would miss it.
    return s >= CreationStage::Waiting && s <= CreationStage::RegisteringRuntime;
}

CreationStatus ProjectCreation::Status() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->status;
}

void ProjectCreation::Acknowledge() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    // Only a finished result is cleared; while a job runs the call changes nothing, so its
    // progress is not lost.
    if (shared_->status.stage == CreationStage::Created ||
        shared_->status.stage == CreationStage::Failed)
        shared_->status = CreationStatus{};
}

bool ProjectCreation::Start(const fs::path& folder, const FirstMapFunction& firstMap,
                            const fs::path& programFolder) {
    // Busy locks the mutex itself, and a std::mutex cannot be locked twice by one thread, so the
    // call stays outside the block below.
    if (Busy()) return false;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->status = CreationStatus{};
        shared_->status.stage = CreationStage::Waiting;
        shared_->status.folder = folder;
        // Recorded before the job is submitted, because afterwards the folder may exist through
        // the job's own work.
        shared_->status.folder_existed = EntryExists(folder);
    }
    // The job captures this pointer and copies of the arguments, not the object itself, so the
    // status it writes to lives as long as the job does.
    std::shared_ptr<Shared> shared = shared_;
    auto job = [shared, folder, firstMap, programFolder](const core::jobs::JobContext&) {
        auto progress = [&shared](int step) {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->status.stage = step == 1   ? CreationStage::CreatingFolders
                                   : step == 2 ? CreationStage::WritingScripts
                                               : CreationStage::RegisteringRuntime;
        };
        std::string error;
        const bool built =
            ProjectService::BuildProject(folder, firstMap, programFolder, error, progress);
        // Locked only once BuildProject has returned: progress takes the same mutex during the
        // build, and holding it here earlier would block that callback as well as Busy and Status.
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (built) {
            shared->status.stage = CreationStage::Created;
            shared->status.error.clear();
        } else {
            shared->status.stage = CreationStage::Failed;
            shared->status.error = error.empty() ? "Não foi possível criar o projeto." : error;
        }
    };
    // The status already says Waiting, so a refused job has to be turned into Failed; otherwise
    // Busy would stay true and no later Start could run.
    if (!scheduler_.Submit(core::jobs::Queue::Compute, owner_, 0, std::move(job))) {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->status.stage = CreationStage::Failed;
        shared_->status.error = "A criação do projeto não pôde começar.";
        return false;
    }
    return true;
}

NewProjectSuggestion SuggestNewProject(const std::vector<fs::path>& projects) {
    fs::path parent;
    // The first project in the given order whose parent folder still exists decides the place; the
    // user's documents folder is used when none does.
    for (const fs::path& p : projects) {
        const fs::path candidate = p.parent_path();
        if (!candidate.empty() && candidate.is_absolute() && IsFolder(candidate)) {
            parent = candidate;
            break;
        }
    }
    if (parent.empty()) parent = UserDocumentsFolder();
    NewProjectSuggestion suggestion{core::Utf8Of(parent), "Meu projeto"};
    if (!parent.empty()) {
        // With "Meu projeto" and "Meu projeto 2" taken, the loop ends at "Meu projeto 3". The stop
        // at 99 bounds the number of disk lookups.
        for (int number = 2; EntryExists(parent / suggestion.name); ++number) {
            suggestion.name = "Meu projeto " + std::to_string(number);
            if (number == 99) break;
        }
    }
    return suggestion;
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Folder and name are checked independently, so both problems can be reported at once. The target
// is filled in only after both pass.
NewProjectCheck CheckNewProject(const std::string& folderText, const std::string& nameText) {
    NewProjectCheck check;
    const std::string folder = Trimmed(folderText);
    const std::string name = Trimmed(nameText);
    check.name_problem = NameProblem(name);
    const fs::path parent(folder);
    if (folder.empty()) {
        check.folder_problem = "Escolha onde criar o projeto.";
    } else if (!parent.is_absolute()) {
        check.folder_problem = "Use um caminho completo, como C:\\Projetos.";
    } else if (!IsFolder(parent)) {
        check.folder_problem = "Essa pasta não existe.";
    }
    if (!check.folder_problem.empty() || !check.name_problem.empty()) return check;
    check.target = parent / name;
    std::error_code ec;
    const fs::file_status status = fs::status(check.target, ec);
    if (ec || !fs::exists(status)) {
        check.target_state = TargetState::NewFolder;
    } else if (!fs::is_directory(status)) {
        // The target is already set at this point, so a caller has to look at name_problem before
        // using it.
        check.name_problem = "Já existe um arquivo com esse nome nessa pasta.";
    } else if (EntryExists(check.target / "projeto.quorin") ||
               EntryExists(check.target / "projeto.teska")) {
        check.target_state = TargetState::ExistingProject;
    } else {
        std::error_code listError;
        // A folder that cannot be listed is treated as having files, the more careful of the two
        // answers.
        const bool empty = fs::is_empty(check.target, listError);
        check.target_state =
            (!listError && empty) ? TargetState::EmptyFolder : TargetState::FolderWithFiles;
    }
    return check;
}

// Tries a real write by making and removing a folder, and returns the system's error, or an empty
// code when it worked. place receives the folder tested: the given one if it exists, otherwise its
// parent.
std::error_code WritingRefusal(const fs::path& folder, fs::path& place) {
    place = IsFolder(folder) ? folder : folder.parent_path();
    // A name of its own each time, so the probe never takes an entry that is
    // already there for one it made.
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path probe = place / (".quorin-gravacao-" + std::to_string(ticks));
    std::error_code ec;
    const bool made = fs::create_directory(probe, ec);
    if (ec) return ec;
    std::error_code ignored;
    // create_directory returns false without an error when the folder was already there, so made
    // keeps this from removing one the probe did not create. A failed removal is ignored, as the
    // write itself has succeeded.
    if (made) fs::remove(probe, ignored);
    return {};
}

}  // namespace quorin::editor::launcher
