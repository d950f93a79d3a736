// Reads arbitrary bytes as the sample project's description. A description
// that reads must hold only what the generator relies on: every object names
// a described package, and every package's shapes make a mesh of finite
// corners whatever the numbers.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "studio/sample/sample_description.h"
#include "studio/sample/sample_meshes.h"

namespace sample = quorin::editor::sample;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    sample::SampleDescription description;
    std::string error;
    if (!sample::ReadSampleDescription(text, description, error)) {
        if (error.empty() || error.back() != '.') std::abort();
        return 0;
    }
    std::set<std::string> ids;
    for (const sample::SamplePackage& p : description.packages) {
        ids.insert(p.id);
        for (const sample::SamplePart& part : p.parts) {
            for (const float v : sample::PartTriangles(part))
                if (!std::isfinite(v)) std::abort();
        }
        if (sample::PackageGlb(p).compare(0, 4, "glTF") != 0) std::abort();
    }
    for (const sample::SampleObject& o : description.objects)
        if (ids.count(o.package) == 0) std::abort();
    return 0;
}
