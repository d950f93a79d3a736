#pragma once
// Sending the person's files and folders to the desktop's trash, from where
// they can be restored. The Linux side follows the freedesktop.org Trash
// layout: the item moves into "Trash/files" and a ".trashinfo" record in
// "Trash/info" tells where it came from and when. Main thread; blocks.

#include <filesystem>
#include <string>
#include <string_view>

namespace quorin::core {

// True when the item (a folder goes whole) was moved to the trash and is no
// longer at its place; false with a Portuguese sentence in `message`
// (cleared on entry), the item left where it was.
bool MoveToRecycleBin(const std::filesystem::path& path, std::string& message);

}  // namespace quorin::core

namespace quorin::core::platform {

// A path as a trash record stores it: bytes outside the unreserved URI
// characters and "/" written as "%XX".
std::string EncodeTrashPath(std::string_view path);
// The whole ".trashinfo" record for an encoded path and a local
// "YYYY-MM-DDThh:mm:ss" time.
std::string TrashInfoText(std::string_view encodedPath, std::string_view deletionDate);
// The local time as a trash record writes it.
std::string TrashDate(int year, int month, int day, int hour, int minute, int second);
// The name tried at `attempt` (1 upward) for an item called `name`: the name
// itself, then "foto.2.png", "foto.3.png", … (the number before the ending).
std::string TrashEntryName(std::string_view name, int attempt);

}  // namespace quorin::core::platform
