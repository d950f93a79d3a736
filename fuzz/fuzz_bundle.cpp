// The bundle reader on arbitrary bytes. Most of it runs without the checksum
// (a mutated file would almost never get past it); whatever the reader accepts
// must also survive a write and a second read unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/foundation/asset_bundle_file.h"

using namespace quorin::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    AssetBundle bundle;
    std::string problem;
    const bool verify = size > 0 && (data[size - 1] & 1) != 0;
    const bool ok = ReadAssetBundleBytes(data, size, bundle, problem, verify);
    if (!ok && problem.empty()) std::abort();

    // The stream reader must agree with the in-memory one.
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    AssetBundle streamed;
    std::string streamProblem;
    if (ReadAssetBundle(in, streamed, streamProblem, verify) != ok) std::abort();
    if (!ok) {
        if (streamProblem != problem) std::abort();
        return 0;
    }

    std::ostringstream first;
    if (!WriteAssetBundle(first, bundle, problem)) std::abort();
    const std::string bytes = first.str();
    AssetBundle again;
    if (!ReadAssetBundleBytes(bytes.data(), bytes.size(), again, problem, true)) std::abort();
    std::ostringstream second;
    if (!WriteAssetBundle(second, again, problem) || second.str() != bytes) std::abort();
    return 0;
}
