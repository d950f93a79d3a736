#pragma once
// The update site's manifest "versao.json" and the local release-note files:
// small JSON documents read by a cursor that keeps only the members they
// define. Pure functions of their input; any thread.

#include <string>
#include <string_view>
#include <vector>

#include "launcher/engine_version.h"

namespace quorin::editor::launcher {

// The release the update site offers. An empty `installer` means none.
struct ReleaseManifest {
    core::EngineVersion version;
    std::string installer;           // "QuorinSetup-" + version + ".exe" once parsed
    std::string sha256;              // 64 lower-case hexadecimal digits
    std::vector<std::string> notes;  // non-empty lines, at most 20 from arrays
};

// Resets `manifest` and fills it; false with one Portuguese sentence in
// `error` (untouched on success).
bool ParseReleaseManifest(std::string_view text, ReleaseManifest& manifest, std::string& error);

// The "usuarios" lines of a local note file; false for any malformed document.
bool ParseVersionNotes(std::string_view text, std::vector<std::string>& notes);

}  // namespace quorin::editor::launcher
