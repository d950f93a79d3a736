// Publishing staged packages into the library by folder renames. A replaced
// package becomes the next numbered version inside the new one; no version is
// ever deleted. A replacement cut short (a crash, a refused rename) leaves the
// previous package in "<package>.troca", which the next publish of that
// package, or the start of the service, puts back or keeps as a version.

#include <algorithm>
#include <chrono>
#include <thread>

#include "asset_pipeline/asset_manifest.h"
#include "authoring/service/edits/element_views.h"
#include "authoring/service/ingest/asset_ingest.h"
#include "authoring/service/ingest/ingest_internal.h"
#include "core/foundation/path_text.h"
#include "core/foundation/plain_text.h"

namespace quorin::authoring {

namespace {

namespace fs = std::filesystem;

// Does not follow links, so a dangling one still counts as present.
bool Present(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    return !ec && fs::exists(status);
}

// A rename retried for about a second while the system calls the folder busy
// or denied (a scanner or an indexer holding a file in it).
bool RenamePatiently(const fs::path& from, const fs::path& to, std::error_code& ec) {
    // Eleven attempts with ten waits of 100 ms between them. Other errors return at once, and on
    // false `ec` holds the last attempt's error for the caller's message.
    for (int attempt = 1;; ++attempt) {
        ec.clear();
        fs::rename(from, to, ec);
        if (!ec) return true;
        const bool transient =
            ec == std::errc::permission_denied || ec == std::errc::device_or_resource_busy;
        if (!transient || attempt == 11) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Appends to the last name without a separator: "lib/casa" gives "lib/casa.troca". Being a sibling
// of the package, it can be reached and left by a plain rename, and RecoverSwaps finds the package
// again by dropping the suffix.
fs::path SwapOf(const fs::path& package) {
    fs::path swap = package;
    swap += ".troca";
    return swap;
}

// Takes the last entry as the highest, so it relies on PackageVersions being in ascending order.
// Gaps are not filled: 1, 2 and 5 give 6, and a package without versions gives 1.
std::int32_t NextVersion(const fs::path& package) {
    const std::vector<std::int32_t> versions = PackageVersions(package);
    return versions.empty() ? 1 : versions.back() + 1;
}

// Writes the number without leading zeros, so a folder named "007" is not reached through 7;
// MergeVersions handles such names apart.
fs::path VersionFolder(const fs::path& package, std::int32_t n) {
    return package / "versoes" / std::to_string(n);
}

std::string MessageOf(const std::error_code& ec) { return ec.message(); }

// Copies the entries of `from` into `to`, overwriting files of the same name.
bool CopyTree(const fs::path& from, const fs::path& to, const std::vector<std::string>& skip,
              std::string& error) {
    // `skip` is compared with the names directly in `from` only; a folder of that name deeper down
    // is still copied. On failure `to` keeps what was copied so far, and cleaning it up is left to
    // the caller.
    std::error_code ec;
    fs::create_directories(to, ec);
    std::error_code isFolder;
    if (ec || !fs::is_directory(to, isFolder)) {
        error = "Nao foi possivel criar " + core::Utf8Of(to) + ".";
        return false;
    }
    fs::directory_iterator it(from, ec);
    if (ec) {
        error = "Nao foi possivel ler " + core::Utf8Of(from) + ".";
        return false;
    }
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = core::Utf8Of(it->path().filename());
        if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
        std::error_code copied;
        fs::copy(it->path(), to / it->path().filename(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, copied);
        if (copied) {
            error = "Nao foi possivel copiar " + core::Utf8Of(it->path()) + " (" +
                    MessageOf(copied) + ").";
            return false;
        }
    }
    // A failed step also ends the loop, so this test is what tells a folder read to its end from
    // one read in part. Without it an incomplete copy would pass for a whole one.
    if (ec) {
        error = "Nao foi possivel ler " + core::Utf8Of(from) + ".";
        return false;
    }
    return true;
}

// Keeps the package at `old` as version n of `package`: by a rename, or by a
// copy into a sibling that takes the version's name only once it is whole, so
// a version folder never holds half a package.
bool KeepAsVersion(const fs::path& old, const fs::path& package, std::int32_t n,
                   std::string& error) {
    std::error_code ec;
    // An error here is not tested, since the rename that follows fails as well and sets `ec` anew.
    fs::create_directories(package / "versoes", ec);
    const fs::path version = VersionFolder(package, n);
    if (RenamePatiently(old, version, ec)) return true;
    const fs::path partial = package / "versoes" / (".copia-" + std::to_string(n));
    std::error_code cleared;
    // A copy interrupted earlier may have left files under this name, and CopyTree would mix them
    // into the new one.
    fs::remove_all(partial, cleared);
    if (!CopyTree(old, partial, {"versoes"}, error)) {
        fs::remove_all(partial, cleared);
        return false;
    }
    if (!RenamePatiently(partial, version, ec)) {
        error = "Nao foi possivel dar o nome " + core::Utf8Of(version) + " a copia (" +
                MessageOf(ec) + ")";
        fs::remove_all(partial, cleared);
        return false;
    }
    // The original goes only now that the copy is whole and has its final name; until here a
    // failure leaves `old` as it was.
    fs::remove_all(old, cleared);
    return true;
}

// Moves the versions kept in `from`/versoes into `package`/versoes, each
// under its own number when that is free, else the next free one.
bool MergeVersions(const fs::path& from, const fs::path& package, std::string& error) {
    for (std::int32_t n : PackageVersions(from)) {
        const fs::path source = VersionFolder(from, n);
        if (!Present(source)) continue;  // "7" and "007" both read 7
        // If `from` brings 2 and 5 while the package has 1, 2 and 3, the 2 becomes 4 and the 5
        // stays 5. NextVersion is asked again each time because earlier moves change the answer.
        std::int32_t target = Present(VersionFolder(package, n)) ? NextVersion(package) : n;
        std::error_code ec;
        fs::create_directories(package / "versoes", ec);
        if (!RenamePatiently(source, VersionFolder(package, target), ec)) {
            error = MessageOf(ec);
            // Versions moved before the failure stay in `package`; a later run lists what is left
            // in `from` and goes on from there.
            return false;
        }
    }
    // Numbers written with leading zeros are left; keep them by their own names.
    std::error_code ec;
    // If `from` has no "versoes" folder, `ec` is set and the loop does not run.
    fs::directory_iterator it(from / "versoes", ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path target = package / "versoes" / it->path().filename();
        if (Present(target)) continue;
        std::error_code moved;
        RenamePatiently(it->path(), target, moved);
    }
    std::error_code removed;
    // Removes the folder only if it is empty, so an entry that could not be moved is not deleted
    // by this line.
    fs::remove(from / "versoes", removed);
    return true;
}

}  // namespace

// Settles what an interrupted replacement left behind. True means that no swap folder needs
// handling any more; `said` carries the message for the user on success as well as failure, and
// stays empty when there was nothing to do.
bool RecoverSwap(const fs::path& package, std::string& said) {
    said.clear();
    const fs::path swap = SwapOf(package);
    if (!Present(swap)) return true;
    const std::string id = core::Utf8Of(package.filename());
    std::error_code ec;
    // No package at its place means the replacement stopped between its two renames, so the swap
    // folder holds the current package and goes back under its own name.
    if (!Present(package)) {
        if (!RenamePatiently(swap, package, ec)) {
            said = "O pacote anterior de " + id + " continua em " + core::Utf8Of(swap) +
                   " e nao voltou (" + MessageOf(ec) + ").";
            return false;
        }
        said = "O pacote anterior de " + id + " voltou de " + core::Utf8Of(swap) + ".";
        return true;
    }
    std::string error;
    // Both folders exist, so the new package had already arrived and the swap folder holds the one
    // before it, perhaps with its versions still inside. These are moved out first, to keep them
    // from ending up nested in the new version folder.
    if (!MergeVersions(swap, package, error)) {
        said =
            "As versoes de " + core::Utf8Of(swap) + " nao entraram em " + id + " (" + error + ").";
        return false;
    }
    // Read after the merge, so the package in the swap folder is numbered above the older versions
    // it brought: with 1 and 2 merged, it becomes 3.
    const std::int32_t n = NextVersion(package);
    if (!KeepAsVersion(swap, package, n, error)) {
        said = "O pacote anterior de " + id + " continua em " + core::Utf8Of(swap) + " (" + error +
               ").";
        return false;
    }
    said = "O pacote anterior de " + id + " que estava em " + core::Utf8Of(swap) +
           " ficou guardado como a versao " + std::to_string(n) + ".";
    return true;
}

// Gathers the swap folders first and renames afterwards, because renaming during the walk would
// change the tree under the iterator.
std::vector<std::string> RecoverSwaps(const fs::path& library) {
    std::vector<fs::path> swaps;
    std::error_code ec;
    fs::recursive_directory_iterator it(library, fs::directory_options::none, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code kind;
        if (!it->is_directory(kind) || kind) continue;
        const std::string name = core::Utf8Of(it->path().filename());
        // The suffix has 6 characters, and the size test leaves out a folder named just ".troca",
        // which has no package name before it. This comes before the manifest test because a swap
        // folder is a package with a manifest too.
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".troca") == 0) {
            swaps.push_back(it->path());
            it.disable_recursion_pending();
            continue;
        }
        std::error_code regular;
        if (fs::is_regular_file(it->path() / core::PackageManifestName, regular)) {
            // A package is not searched inside, which keeps the walk out of its stored versions.
            it.disable_recursion_pending();
        }
    }
    std::vector<std::string> said;
    for (const fs::path& swap : swaps) {
        std::string text;
        // stem() drops only the last extension, so "casa.troca" leads to "casa" in the same
        // folder.
        fs::path package = swap;
        package.replace_filename(swap.filename().stem());
        // The result is not needed: a failure is told in `text`, and one package that cannot be
        // recovered does not stop the others.
        RecoverSwap(package, text);
        if (!text.empty()) said.push_back(std::move(text));
    }
    return said;
}

// Publishes in order and stops at the first failure; packages published before it stay in the
// library. `versions` gets one entry per completed package, in the order of `packages`: 0 for a
// new one, else the number under which the replaced package was kept.
bool PublishStaged(const std::vector<StagedPackage>& packages, std::vector<std::int32_t>& versions,
                   std::string& error) {
    versions.clear();
    for (const StagedPackage& package : packages) {
        const fs::path& destination = package.destination;
        std::error_code ec;
        if (!package.replaces) {
            // PlanImport tested this before the compile, and the folder may have appeared since.
            // The test cannot be left to the rename, which on POSIX systems takes the place of an
            // empty folder without an error.
            if (Present(destination)) {
                error = "A pasta " + core::Utf8Of(destination) +
                        " apareceu enquanto o job compilava; " + package.id + " nao foi publicado.";
                return false;
            }
            fs::create_directories(destination.parent_path(), ec);
            // A rename cannot cross file systems, so the stage has to be on the same one as the
            // library.
            if (!RenamePatiently(package.stagedFolder, destination, ec)) {
                error = "Nao foi possivel levar " + package.id + " para a biblioteca (" +
                        MessageOf(ec) + ").";
                return false;
            }
            versions.push_back(0);
            continue;
        }

        // A swap folder left by an earlier replacement may be the only copy
        // of a previous package: put it back or keep it before going on.
        std::string recovered;
        if (!RecoverSwap(destination, recovered)) {
            error = "Nao foi possivel substituir " + package.id + ": " + recovered;
            return false;
        }
        const fs::path swap = SwapOf(destination);
        // Must be read before the package is moved: its "versoes" folder leaves with it, and the
        // new package at this path would start again at 1.
        const std::int32_t n = NextVersion(destination);
        // From here until the staged folder is in place there is no package at `destination`. If
        // the process ends in between, RecoverSwap finds the swap folder alone and puts it back.
        if (!RenamePatiently(destination, swap, ec)) {
            error = "Nao foi possivel afastar o pacote atual de " + package.id + " (" +
                    MessageOf(ec) + "); ele ficou como estava.";
            return false;
        }
        if (!RenamePatiently(package.stagedFolder, destination, ec)) {
            const std::string placing = MessageOf(ec);
            std::error_code back;
            // Undoes the first rename, so that a failed replacement leaves the library with the
            // package it had. The error of this step has its own variable, as the message needs
            // both.
            if (RenamePatiently(swap, destination, back)) {
                error = "Nao foi possivel colocar o pacote novo de " + package.id + " (" + placing +
                        "); o atual voltou.";
            } else {
                error = "Nao foi possivel colocar o pacote novo de " + package.id + " (" + placing +
                        "), e o atual nao voltou: ele esta em " + core::Utf8Of(swap) + " (" +
                        MessageOf(back) + ") e volta na proxima publicacao ou ao abrir o editor.";
            }
            return false;
        }
        std::error_code status;
        const bool oldVersions = fs::exists(swap / "versoes", status);
        if (!status && oldVersions) {
            // The older versions move into the new package before the previous one becomes a
            // version itself; otherwise they would be carried along inside its version folder.
            if (!RenamePatiently(swap / "versoes", destination / "versoes", ec)) {
                error = "O pacote novo de " + package.id + " entrou, mas as versoes ficaram em " +
                        core::Utf8Of(swap) + ".";
                return false;
            }
        }
        std::string copyError;
        // On failure the new package stays in place and the previous one stays in the swap folder,
        // where RecoverSwap picks it up on a later run.
        if (!KeepAsVersion(swap, destination, n, copyError)) {
            error = "O pacote novo de " + package.id + " entrou, mas o anterior ficou em " +
                    core::Utf8Of(swap) + " (" + copyError + ").";
            return false;
        }
        versions.push_back(n);
    }
    return true;
}

// Copies a stored version out to `stage`, leaving the version itself where it is. A version folder
// counts as existing only if it has a manifest.
bool StageVersion(const fs::path& package, std::int32_t n, const fs::path& stage,
                  std::string& error) {
    const fs::path version = VersionFolder(package, n);
    std::error_code ec;
    if (!fs::is_regular_file(version / core::PackageManifestName, ec)) {
        error = "O pacote nao tem a versao " + std::to_string(n) + ".";
        return false;
    }
    // CopyTree adds to what is already there, so files from an earlier use of the stage would
    // otherwise end up in the restored package.
    fs::remove_all(stage, ec);
    return CopyTree(version, stage, {"versoes"}, error);
}

}  // namespace quorin::authoring
