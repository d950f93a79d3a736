#pragma once
// Creating a new project in the background, and the checks of the
// new-project form. One creation at a time, as a job on the computation
// queue; the main thread polls its status.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "core/foundation/jobs.h"
#include "launcher/project_service.h"

namespace quorin::editor::launcher {

enum class CreationStage : std::int32_t {
    Idle = 0,
    Waiting = 1,
    CreatingFolders = 2,
    WritingScripts = 3,
    RegisteringRuntime = 4,
    Created = 5,
    Failed = 6,
};

// The creation dialog's text of a stage; empty for Idle and unknown values.
std::string CreationStageText(CreationStage stage);

struct CreationStatus {
    CreationStage stage = CreationStage::Idle;
    std::filesystem::path folder;
    std::string error;            // the failure sentence when Failed
    bool folder_existed = false;  // something lay at the folder when Start was called
};

class ProjectCreation {
public:
    struct Shared {
        std::mutex mutex;
        CreationStatus status;
    };

    explicit ProjectCreation(core::jobs::Scheduler& scheduler);
    ~ProjectCreation();
    ProjectCreation(const ProjectCreation&) = delete;
    ProjectCreation& operator=(const ProjectCreation&) = delete;

    // False while a creation runs, or when the scheduler refuses the job.
    bool Start(const std::filesystem::path& folder, const FirstMapFunction& firstMap,
               const std::filesystem::path& programFolder);
    bool Busy() const;
    CreationStatus Status() const;
    // Forgets a Created or Failed result; otherwise does nothing.
    void Acknowledge();
    // Removes a waiting job and waits for a running one.
    void Close();

private:
    core::jobs::Scheduler& scheduler_;
    core::jobs::JobOwner owner_;
    std::shared_ptr<Shared> shared_;
};

struct NewProjectSuggestion {
    std::string folder;  // parent folder, possibly empty
    std::string name;
};

enum class TargetState : std::int32_t {
    Unchecked = 0,
    NewFolder = 1,
    EmptyFolder = 2,
    FolderWithFiles = 3,
    ExistingProject = 4,
};

struct NewProjectCheck {
    std::string name_problem;
    std::string folder_problem;
    std::filesystem::path target;
    TargetState target_state = TargetState::Unchecked;
};

// The parent of the first recent project that still exists, else the user's
// documents folder, else the home folder; the name "Meu projeto", numbered
// from 2 to 99 when taken.
NewProjectSuggestion SuggestNewProject(const std::vector<std::filesystem::path>& projects);
NewProjectCheck CheckNewProject(const std::string& folder, const std::string& name);
// What keeps anything from being written at `folder`: the error of making an
// empty folder in it, or in the folder that would hold it when it does not
// exist (`place` says which), removed again at once; no error when that works.
std::error_code WritingRefusal(const std::filesystem::path& folder, std::filesystem::path& place);
// Without leading and trailing blanks and tabs.
std::string Trimmed(const std::string& text);

}  // namespace quorin::editor::launcher
