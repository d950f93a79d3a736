/*
 * Opens, creates, loads and saves a partitioned world on disk, building each new state in a local
 * value and handing it to the caller's store once everything has succeeded. Unsaved cells that
 * leave memory go to recovery copies, each with a small base file holding the manifest revision of
 * that moment. Loading compares that base with the revision stamped on the saved cell to pick the
 * newer text. Saving therefore has to stamp cells with a higher revision, commit through the
 * journal, and remove the copies last.
 */
#include "core/partition/world_store.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "core/foundation/durable_write.h"
#include "core/foundation/path_text.h"
#include "core/foundation/regular_file.h"

namespace quorin::core::partition {
namespace {

// Equals MaxCellFileBytes in the manifest header (64 * 1024 * 1024 = 67108864), the top of the
// range documented for a cell entry's size; change both together.
constexpr std::size_t MaxCellText = 64u * 1024u * 1024u;

Error Failure(ErrorCode code, std::string subject, std::string message) {
    return Error{code, std::move(subject), std::move(message)};
}

// Why a file of the world that stands there was not read, when a person can
// act on it: the file is intact as far as anyone knows.
std::string UnreadableText(const std::filesystem::path& path, const std::string& name) {
    // An empty cause leaves the sentence without its ": ..." tail.
    const std::string cause = UnreadableCause(path);
    return "o arquivo " + name + " do mundo nao pode ser lido" +
           (cause.empty() ? "" : ": " + cause);
}

// Missing files give code 1, while unreadable or oversized ones give code 5, so a caller can tell
// absence from trouble. `text` is assigned at the very end and keeps its old value on failure.
Error ReadText(const std::filesystem::path& path, std::string& text) {
    const std::string subject = Utf8Of(path);
    const std::string name = Utf8Of(path.filename());
    std::error_code ec;
    const bool regular = std::filesystem::is_regular_file(path, ec);
    const std::uintmax_t size = regular ? std::filesystem::file_size(path, ec) : 0;
    // The two excluded errors mean that some part of the path does not exist, so they fall through
    // to the "missing" answer below.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
        // A folder on the way that this user may not enter: not known to be missing.
        return Failure(5, subject, UnreadableText(path, name));
    }
    if (!regular || ec) {
        return Failure(1, subject, "o arquivo " + name + " do mundo nao existe");
    }
    // The limit is tested before the buffer is allocated. The message spells out 16 MiB by hand,
    // so it has to follow MaxWorldFile.
    if (size > MaxWorldFile) {
        return Failure(5, subject, "o arquivo " + name + " do mundo passa de 16 MiB");
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // A file that shrank after its size was taken fails here instead of yielding a text padded
    // with zero bytes. An empty file passes and gives an empty text.
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size)) ||
        in.gcount() != static_cast<std::streamsize>(size)) {
        return Failure(5, subject, UnreadableText(path, name));
    }
    text = std::move(bytes);
    return {};
}

// Beside each recovery copy lies the manifest revision the world had when the
// copy was made. A save stamps its cells with a newer revision, so a copy that
// a save has superseded (left behind by a stop between the commit and the
// removal of the copies) can no longer replace the newer saved cell.
std::filesystem::path BaseOf(const std::filesystem::path& copy) {
    std::filesystem::path base = copy;
    // Replaces just the last extension, so two copies differing only there would share one base
    // file.
    base.replace_extension(".base");
    return base;
}

// The base revision of a copy; false when it has none or it cannot be read.
bool ReadBase(const std::filesystem::path& copy, std::uint64_t& revision) {
    // Takes the first line, drops trailing spaces and carriage returns, and demands that the rest
    // be one whole number: "12\r" gives 12, while "12x" and an empty line are refused. `revision`
    // may already hold the parsed 12 when "12x" is refused, so look at the result before using it.
    std::ifstream in(BaseOf(copy), std::ios::binary);
    std::string text;
    if (!in || !std::getline(in, text)) return false;
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, revision);
    return ec == std::errc() && ptr == end && !text.empty();
}

bool InExtent(const WorldManifest& manifest, CellKey key) {
    // Both ends belong to the world: with the default extent of -1 to 1 on each axis, 3 x 3 = 9
    // keys are inside.
    return key.x >= manifest.extent[0] && key.x <= manifest.extent[2] &&
           key.z >= manifest.extent[1] && key.z <= manifest.extent[3];
}

void RemoveRecovery(const WorldPaths& paths, CellKey key) {
    std::error_code ec;
    const std::filesystem::path copy = paths.Recovery(key);
    // The copy goes before its base. In the other order, a stop in between would leave a copy
    // without a base, which LoadCell does not treat as superseded and would prefer to the saved
    // cell.
    std::filesystem::remove(copy, ec);
    std::filesystem::remove(BaseOf(copy), ec);
}

}  // namespace

Error OpenWorld(const std::filesystem::path& folder, WorldStore& store, RecoveryReport& report) {
    WorldStore local;
    local.paths.root = folder;
    // Has to run before the first read, since an interrupted save is finished or discarded here
    // and that can change the files read below.
    if (Error e = RecoverJournal(folder, report); !e.Ok()) return e;

    std::string text;
    if (Error e = ReadText(local.paths.Manifest(), text); !e.Ok()) return e;
    std::string problem;
    std::istringstream manifestIn(text);
    if (!ReadManifest(manifestIn, local.manifest, problem)) {
        return Failure(5, Utf8Of(local.paths.Manifest()), problem);
    }
    if (Error e = ReadText(local.paths.Shell(), text); !e.Ok()) return e;
    if (!ReadShell(text, local.features.shell, problem)) {
        return Failure(5, Utf8Of(local.paths.Shell()), problem);
    }
    if (Error e = ReadText(local.paths.Features(), text); !e.Ok()) return e;
    if (!ReadFeaturesText(text, local.features, problem)) {
        return Failure(5, Utf8Of(local.paths.Features()), problem);
    }
    // Checked last because it compares the features with the manifest, so both must have been
    // read.
    problem = FeaturesProblem(local.features, local.manifest);
    if (!problem.empty()) {
        return Failure(5, Utf8Of(local.paths.Features()),
                       "as features do mundo nao passam: " + problem);
    }
    store = std::move(local);
    return {};
}

Error CreateWorld(const std::filesystem::path& folder, const NewWorld& spec, WorldStore& store) {
    const std::string subject = Utf8Of(folder);
    std::error_code ec;
    // A folder whose contents cannot be examined is refused too, because is_empty answers false on
    // an error.
    if (std::filesystem::exists(folder, ec) && !ec && !std::filesystem::is_empty(folder, ec)) {
        return Failure(5, subject, "a pasta " + subject + " ja existe e nao esta vazia");
    }
    WorldStore local;
    local.paths.root = folder;

    std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    if (ec) absolute = folder;
    // The path is part of the identity, so worlds of the same name in different folders get
    // different ids. The id keeps 16 hexadecimal digits, that is 64 bits, of the hash.
    const std::string identity = spec.name + "\n" + Utf8Of(absolute.lexically_normal());
    WorldManifest& m = local.manifest;
    m.id = Sha256Hex(identity).substr(0, 16);
    m.name = spec.name;
    m.extent = {spec.minX, spec.minZ, spec.maxX, spec.maxZ};
    m.baseHeight = spec.baseHeight;
    m.minHeight = spec.minHeight;
    m.maxHeight = spec.maxHeight;
    m.nextId = 1;
    m.revision = 0;
    m.generators = {{"roads", 1}, {"regions", 1}, {"scatter", 1}, {"buildings", 1}};
    // Validated before anything touches the disk, so a bad specification does not leave a folder
    // behind.
    const std::string problem = m.Problem();
    if (!problem.empty()) return Failure(5, subject, "mundo invalido: " + problem);
    local.features.shell = EmptyShell(spec.name, spec.minHeight, spec.maxHeight);

    std::filesystem::create_directories(folder, ec);
    // The error code is tested rather than the return value, which is also false when the folder
    // already exists.
    if (ec) {
        return Failure(2, subject, "a pasta do mundo nao pode ser criada: " + ec.message());
    }
    const std::vector<JournalFile> files = {
        {"world.scene", ShellText(local.features.shell)},
        {"world.features", FeaturesText(local.features)},
        {"world.qrnworld", ManifestText(m)},
    };
    if (Error e = CommitFiles(folder, files); !e.Ok()) return e;
    store = std::move(local);
    return {};
}

// Tries the recovery copy first, then the saved file, and returns to a superseded copy if the
// saved file fails. A key outside the extent stays Absent without a message.
CellLoad LoadCell(const WorldStore& store, CellKey key, CellData& cell) {
    CellLoad result;
    const WorldManifest& m = store.manifest;
    if (!InExtent(m, key)) return result;
    const CellEntry* entry = m.Find(key);

    const std::filesystem::path copy = store.paths.Recovery(key);
    std::error_code ec;
    bool superseded = false;  // the saved cell was written after the copy was made
    if (std::filesystem::is_regular_file(copy, ec)) {
        std::uint64_t base = 0;
        // With a copy based on revision 7 and a cell saved at 8, 7 < 8 makes the copy superseded;
        // a copy based on 8 wins over that same cell. A copy without a readable base, or of a cell
        // with no entry, is not superseded.
        superseded = entry != nullptr && ReadBase(copy, base) && base < entry->revision;
        if (!superseded) {
            std::string reason;
            // No entry is passed, because the manifest's hash and size describe the saved file and
            // not the edited copy.
            if (ReadCellFile(copy, key, nullptr, cell, reason) == CellRead::Loaded) {
                result.status = CellRead::Loaded;
                result.fromRecovery = true;
                return result;
            }
            result.message = "copia de recuperacao ilegivel (" + reason + "); usando a gravada";
        }
    }
    // The cell was never saved, so there is no file to fall back on and the status stays Absent.
    if (entry == nullptr) return result;
    std::string text;
    result.status = ReadCellFile(store.paths.Cell(key), key, entry, cell, text);
    if (result.status != CellRead::Loaded && superseded) {
        // The base only chooses between two readable texts: with the saved
        // file damaged, an older clean copy is the newest work left.
        std::string reason;
        if (ReadCellFile(copy, key, nullptr, cell, reason) == CellRead::Loaded) {
            result.status = CellRead::Loaded;
            result.fromRecovery = true;
            result.message =
                "celula gravada ilegivel (" + text + "); usando a copia de recuperacao";
            return result;
        }
        result.message = "copia de recuperacao ilegivel (" + reason + "); usando a gravada";
    }
    // Keeps an earlier note about the copy in front of what the reader said about the saved file.
    if (!text.empty()) {
        result.message = result.message.empty() ? text : result.message + "; " + text;
    }
    return result;
}

std::string UnreadableCell(const WorldStore& store) {
    // Follows the manifest's order, so the cell reported is the one with the lowest z, then the
    // lowest x. Cells that exist only as recovery copies are not looked at.
    for (const CellEntry& entry : store.manifest.cells) {
        const std::string cause = UnreadableCause(store.paths.Cell(entry.key));
        if (!cause.empty())
            return "a celula " + CellName(entry.key) + " nao pode ser lida: " + cause;
    }
    return {};
}

Error EvictToRecovery(const WorldStore& store, const CellData& cell) {
    const std::filesystem::path copy = store.paths.Recovery(cell.key);
    // The base goes first: a stop between the two writes leaves the newest
    // copy stamped no later than the saved cell it was edited from.
    char digits[24];
    // The largest 64-bit value has 20 digits, so 24 characters always suffice and the conversion's
    // error needs no check. The number is the revision of the manifest now held, not of the save
    // to come.
    const auto end = std::to_chars(digits, digits + sizeof digits, store.manifest.revision).ptr;
    WriteResult w =
        WriteFileDurably(BaseOf(copy), std::string(digits, end) + "\n", FileEncoding::Binary);
    // Skipped when the base could not be written, so a new copy is not stored without its stamp.
    if (w.code == 0) w = WriteFileDurably(copy, CellText(cell), FileEncoding::Binary);
    if (w.code != 0) return Failure(w.code, std::move(w.path), std::move(w.message));
    return {};
}

void DiscardRecovery(const WorldStore& store) {
    std::error_code ec;
    // Takes copies and bases away together; a missing folder is not an error for remove_all.
    std::filesystem::remove_all(store.paths.root / "recovery", ec);
}

// Prepares everything on a copy of the manifest, so any failure up to and including the commit
// leaves the store and the recovery copies as they were. `revision` is taken as given and must
// exceed the current one, or LoadCell would go on preferring older copies. The cell pointers must
// not be null.
Error SaveWorld(WorldStore& store, const std::vector<const CellData*>& cells,
                bool withShellAndFeatures, std::int32_t nextId, std::uint64_t revision) {
    WorldManifest copy = store.manifest;
    // The id counter cannot go back: with 40 stored and 35 passed, it stays 40.
    copy.nextId = std::max(copy.nextId, nextId);
    copy.revision = revision;
    std::vector<JournalFile> files;
    // Three extra places for the shell, the features and the manifest.
    files.reserve(cells.size() + 3);
    for (const CellData* cell : cells) {
        const std::string name = CellName(cell->key);
        if (!InExtent(copy, cell->key)) {
            return Failure(8, Utf8Of(store.paths.root), "a celula " + name + " esta fora do mundo");
        }
        std::string relative = "cells/" + name + ".scene";
        std::string text = CellText(*cell);
        if (text.size() > MaxCellText) {
            return Failure(5, relative, "a celula " + name + " passa do tamanho maximo de celula");
        }
        // A cell that the reader would refuse must never replace a readable
        // one: once committed, the work in it could not be opened again.
        CellData readBack;
        std::string refusal;
        // Parses the very text that will be written; `readBack` is then thrown away.
        if (!ParseCell(text, cell->key, readBack, refusal)) {
            return Failure(5, relative,
                           "a celula " + name +
                               " nao foi salva porque nao poderia ser lida de volta: " + refusal);
        }
        // Hash and size must be taken before `text` is moved into the file list below.
        CellEntry fresh{cell->key, revision, Sha256Hex(text), text.size()};
        if (CellEntry* old = copy.Find(cell->key)) {
            *old = fresh;
        } else {
            copy.cells.push_back(fresh);
            // Sorted at once rather than after the loop, because Find searches by halves and is
            // called again for the next cell.
            std::sort(copy.cells.begin(), copy.cells.end(),
                      [](const CellEntry& a, const CellEntry& b) {
                          return a.key.z != b.key.z ? a.key.z < b.key.z : a.key.x < b.key.x;
                      });
        }
        files.push_back({std::move(relative), std::move(text)});
    }
    if (withShellAndFeatures) {
        files.push_back({"world.scene", ShellText(store.features.shell)});
        files.push_back({"world.features", FeaturesText(store.features)});
    }
    // ManifestText does not validate, so this check keeps an invalid manifest out of the commit.
    const std::string problem = copy.Problem();
    if (!problem.empty()) {
        return Failure(8, Utf8Of(store.paths.Manifest()),
                       "o manifesto novo ficaria invalido: " + problem);
    }
    files.push_back({"world.qrnworld", ManifestText(copy)});
    if (Error e = CommitFiles(store.paths.root, files); !e.Ok()) return e;
    store.manifest = std::move(copy);
    // The edits are in the saved files by now. A copy left behind by a stop here has a base below
    // the new revision, and LoadCell passes it over.
    for (const CellData* cell : cells) RemoveRecovery(store.paths, cell->key);
    return {};
}

}  // namespace quorin::core::partition
