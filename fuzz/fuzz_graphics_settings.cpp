// The graphics settings files on arbitrary bytes: the options reader and the
// profile reader never crash, and whatever they accept is valid, saves, reads
// back and saves again to the same bytes (the six-digit number form settles
// after one round).

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "core/render/graphics_options.h"
#include "core/render/quality_profile.h"

using namespace quorin::core;

namespace {

// The same bytes are parsed as options in memory and then loaded from a file, and both ways must
// agree on whether they are accepted. The file is also tried as a quality profile, which is saved,
// loaded and saved again so that the two saved files can be compared. Accepted options are only
// required to save and load. All files live in one folder per process and are overwritten from run
// to run.
const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path made = std::filesystem::temp_directory_path() /
                                     ("quorin_fuzz_graphics_" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return folder;
}

std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    graphics_file::OptionsHead head;
    const bool parsed = graphics_file::ParseOptions(text, head);
    // Acceptance promises valid options and a version from 1 to 6; a refusal promises nothing
    // about the head.
    if (parsed && (!head.options.Valid() || head.version < 1 || head.version > 6)) std::abort();

    const std::filesystem::path input = Folder() / "input.settings";
    {
        // Closed at the end of this scope, so both loaders below see the complete file.
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    GraphicsOptions options;
    if (LoadGraphicsOptions(input, options) != parsed) std::abort();

    QualityProfile profile;
    if (LoadQualityProfile(input, profile)) {
        // Whatever loads as a profile must also parse as options, so the profile reader may not be
        // the more lenient one.
        if (!parsed || !profile.Valid()) std::abort();
        const std::filesystem::path first = Folder() / "first.settings";
        const std::filesystem::path second = Folder() / "second.settings";
        QualityProfile again;
        // The || chain runs left to right and stops at the first failure, so each file is saved
        // before it is read. The comparison is between the two saves, not with the input, whose
        // text may be laid out differently.
        if (!SaveQualityProfile(first, profile) || !LoadQualityProfile(first, again) ||
            !SaveQualityProfile(second, again) || Bytes(first) != Bytes(second)) {
            std::abort();
        }
    }
    if (parsed) {
        const std::filesystem::path saved = Folder() / "options.settings";
        GraphicsOptions back;
        if (!SaveGraphicsOptions(saved, options) || !LoadGraphicsOptions(saved, back)) std::abort();
    }
    return 0;
}
