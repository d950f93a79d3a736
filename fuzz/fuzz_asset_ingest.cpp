// The outside texts the asset ingest reads, chosen by the first byte: ZIP entry
// names (one a line) through the inspection's unpacker, a glTF document's
// uris, an OBJ with its MTL (split at the first NUL byte) through the
// reference reader, and project descriptor lines with "mcp_permitidos". Nothing
// may be written outside the extraction folder, and the inspection must answer
// with a sentence or a report.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/service/ingest/asset_ingest.h"
#include "tests/asset_pipeline/import_fixtures.h"

namespace {

namespace fs = std::filesystem;
// Set once by LLVMFuzzerInitialize and shared by all runs, which each rebuild the project folder
// inside it.
fs::path scratch;

void Write(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every file below `folder` must lie in one of the allowed places.
void CheckContained(const fs::path& folder, const fs::path& extraction) {
    // The error code makes a failed directory read end the walk instead of throwing out of the
    // harness.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string text = p.string();
        const bool fixed = p.filename() == "entrada.zip" || p.filename() == "projeto.quorin" ||
                           p.filename() == "m.gltf" || p.filename() == "m.obj" ||
                           p.filename() == "m.mtl" || p.parent_path() == folder;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: a path under projeto/extrair passes, while projeto/outro/a.obj traps.
        if (!fixed && text.rfind(extraction.string(), 0) != 0) __builtin_trap();
    }
}

}  // namespace

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "quorin-fuzz-ingest-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so the pattern is read back
    // only after the call.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    scratch = pattern;
    // The runtime directory is pointed into the scratch folder, so code that looks it up from the
    // environment lands there and not in the user's own.
    fs::create_directories(scratch / "run");
    ::setenv("XDG_RUNTIME_DIR", (scratch / "run").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte is the selector, so an empty input has nothing to choose with.
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const fs::path project = scratch / "projeto";
    std::error_code ec;
    // Starting from an empty project keeps files of an earlier input from changing this result.
    fs::remove_all(project, ec);
    fs::create_directories(project);
    const quorin::authoring::IngestPaths paths = quorin::authoring::IngestPathsFor(project);
    const fs::path extraction = project / "extrair";
    // The remainder picks the reader: a first byte of 6 gives 2, the OBJ case.
    switch (data[0] % 4) {
        case 0: {
            std::vector<quorin::test::ZipItem> items;
            std::size_t start = 0;
            // The comparison includes the end of the text so that a last empty name is kept: "a"
            // and a line feed give "a" and then "". After the last piece start is size plus one,
            // which ends the loop. At most 64 entries are made.
            while (start <= text.size() && items.size() < 64) {
                std::size_t end = text.find('\n', start);
                if (end == std::string::npos) end = text.size();
                items.push_back({text.substr(start, end - start), "v 0 0 0\n", 0});
                start = end + 1;
            }
            Write(project / "entrada.zip", quorin::test::BuildZip(items));
            quorin::authoring::InspectReport report;
            std::string error;
            const bool ok = quorin::authoring::InspectSources(paths, {project / "entrada.zip"},
                                                              extraction, report, error, {}, false);
            // A refusal must come with its sentence.
            if (!ok && error.empty()) __builtin_trap();
            // Runs after refusals too, so whatever a failed inspection left on disk is checked as
            // well.
            CheckContained(project, extraction);
            break;
        }
        case 1: {
            Write(project / "m.gltf", text);
            // The result is dropped; the call only has to return on any text.
            quorin::authoring::OutsideDependencies(project / "m.gltf", &paths);
            for (const fs::path& r :
                 quorin::authoring::SourceResources(project / "m.gltf", &paths)) {
                // Resources must be relative and must not climb out at the first step, so
                // "../x.bin" traps. The empty test comes before the first component is read, since
                // an empty path has none.
                if (r.is_absolute() || r.empty() || *r.begin() == "..") __builtin_trap();
            }
            break;
        }
        case 2: {
            const std::size_t cut = text.find('\0');
            // The mtllib line is put in front so that the OBJ names the MTL beside it whatever the
            // input says. Without a NUL byte the whole text is the OBJ and the MTL is empty.
            Write(project / "m.obj",
                  "mtllib m.mtl\n" + text.substr(0, cut == std::string::npos ? text.size() : cut));
            Write(project / "m.mtl",
                  cut == std::string::npos ? std::string() : text.substr(cut + 1));
            quorin::authoring::OutsideDependencies(project / "m.obj", &paths);
            for (const fs::path& r :
                 quorin::authoring::SourceResources(project / "m.obj", &paths)) {
                if (r.is_absolute() || r.empty() || *r.begin() == "..") __builtin_trap();
            }
            break;
        }
        default: {
            Write(project / "projeto.quorin", text);
            // The paths are worked out again because the earlier ones were taken before the
            // descriptor existed.
            const quorin::authoring::IngestPaths read = quorin::authoring::IngestPathsFor(project);
            if (!quorin::authoring::CheckReadable(read, project / "projeto.quorin").empty()) {
                __builtin_trap();  // the project itself is always readable
            }
            // No answer is required for this path outside the project; the call only has to
            // survive the descriptor's settings.
            quorin::authoring::CheckReadable(read, project / ".." / "fora.obj");
            break;
        }
    }
    return 0;
}
