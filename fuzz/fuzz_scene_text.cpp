// Scene text reader on hostile input: it must refuse or accept whole, never
// crash, and whatever it accepts must write back to a text that reads again
// to the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/scene/scene_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    quorin::core::Scene scene;
    if (quorin::core::ReadScene(text, scene)) {
        const std::string written = quorin::core::SceneText(scene);
        quorin::core::Scene again;
        if (!quorin::core::ReadScene(written, again)) std::abort();
        if (quorin::core::SceneText(again) != written) std::abort();
    }
    quorin::core::Scene features;
    quorin::core::SceneTextIn in(text);
    (void)quorin::core::ReadFeatures(in, features);
    return 0;
}
