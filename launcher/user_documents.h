#pragma once
// Where the person keeps documents, as the desktop names that folder: the
// new-project form suggests it when no recent project gives a better place.

#include <filesystem>
#include <string_view>

namespace quorin::editor::launcher {

// The user's documents folder as the desktop names it, when that is an
// existing folder; else the "Documents" folder of the home folder, else the
// home folder itself; empty when the system names no home folder. On Linux
// the desktop's name comes from XDG_DOCUMENTS_DIR, then from user-dirs.dirs
// in the configuration folder; on Windows from the Documents known folder,
// then from USERPROFILE.
std::filesystem::path UserDocumentsFolder();

// The documents folder that the text of a user-dirs.dirs file names in its
// XDG_DOCUMENTS_DIR line (the last such line, as a shell reading the file
// keeps it), with a leading "$HOME" read as `home`; empty when no line names
// one in a form the file allows (a "$HOME" path or an absolute one).
std::filesystem::path DocumentsInUserDirs(std::string_view text, const std::filesystem::path& home);

}  // namespace quorin::editor::launcher
