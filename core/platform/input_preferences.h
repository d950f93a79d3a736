#pragma once
// The player's controls file ("controles.settings" in the project's maps
// folder): the header line "QUORIN_CONTROLES_1" and the input service's
// bindings text. It loads over the game's own bindings only when the whole
// file reads; every refusal is one Portuguese sentence saying that the
// defaults stay in force, and the file itself is never touched by a load.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/platform/input_service.h"

namespace quorin::core {

// Header of the current format; the one under the earlier product word is read too.
inline constexpr std::string_view kInputPreferencesHeader = "QUORIN_CONTROLES_1";

// The header, a line feed, then the service's bindings text (LF line ends).
std::string WriteInputPreferences(const InputService& service);
// Durable write with the bytes unchanged; on failure the previous file is kept
// and `message` gets the write's sentence (it is left alone on success).
bool SaveInputPreferences(const std::filesystem::path& path, const InputService& service,
                          std::string& message);
// Checks the header and loads the rest into `service`; the service changes only on true.
bool ReadInputPreferences(std::string_view text, InputService& service, std::string& message);
// A missing file is no error (true, nothing loaded); anything but a plain file
// cannot be read; otherwise as ReadInputPreferences.
bool LoadInputPreferences(const std::filesystem::path& path, InputService& service,
                          std::string& message);

}  // namespace quorin::core
