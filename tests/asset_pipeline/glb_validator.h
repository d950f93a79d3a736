#pragma once
// Runs the Khronos glTF validator (npm client in tests/core/gpu_assets/client)
// over one file. Skips when node or the client's node_modules are missing.
#include <cstdio>
#include <filesystem>
#include <string>

namespace quorin::test {

struct ValidatorRun {
    std::string skipReason;  // not empty: the validator is not installed
    bool passed = false;     // no error-level issue
    std::string output;      // the errors and warnings, as JSON
};

inline ValidatorRun ValidateGltfFile(const std::filesystem::path& file) {
    ValidatorRun run;
    const std::filesystem::path client = QUORIN_GLTF_CLIENT_DIR;
    const std::string node = QUORIN_NODE_PROGRAM;
    if (node.empty() || !std::filesystem::exists(node)) {
        run.skipReason = "node was not found when the build was configured";
        return run;
    }
    if (!std::filesystem::exists(client / "node_modules" / "gltf-validator")) {
        run.skipReason = "run scripts/setup.sh to install " + (client / "node_modules").string();
        return run;
    }
    const std::string script =
        "const v=require('gltf-validator');const f=require('fs');"
        "v.validateBytes(new Uint8Array(f.readFileSync(process.argv[1])))"
        ".then(r=>{console.log(JSON.stringify(r.issues.messages.filter(m=>m.severity<=1)));"
        "process.exit(r.issues.numErrors>0?1:0)})"
        ".catch(e=>{console.log(String(e));process.exit(2)})";
    const std::string command = "cd '" + client.string() + "' && '" + node + "' -e \"" + script +
                                "\" '" + file.string() + "' 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        run.output = "could not start node";
        return run;
    }
    char chunk[512];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) run.output.append(chunk, n);
    run.passed = ::pclose(pipe) == 0;
    return run;
}

}  // namespace quorin::test
