#pragma once
// A world with its runtime and a small library, a host whose gesture and AI
// permission tests switch, and the service over them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "asset_pipeline/asset_library.h"
#include "authoring/service/core/authoring_service.h"
#include "core/world/runtime_host.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "fixed_host.h"

namespace quorin::authoring::test {

using FakeHost = FixedHost;

inline core::Geometry Cube() {
    core::Geometry g;
    for (Vector3 p : {Vector3{-0.5f, 0, -0.5f}, Vector3{0.5f, 0, -0.5f}, Vector3{0.5f, 1, 0.5f}}) {
        core::Vertex v;
        v.position = p;
        g.vertices.push_back(v);
    }
    return g;
}

inline core::Json Parse(const std::string& text) {
    core::Json value;
    std::string error;
    EXPECT_TRUE(core::ParseJson(text, value, error)) << text << ": " << error;
    return value;
}

class ServiceTest : public ::testing::Test {
protected:
    ServiceTest() {
        world.document.Reset(core::Scene());
        runtime = std::make_unique<core::RuntimeHost>(world);
        auto& library = runtime->Runtime().library;
        library.AddNative("caixa", "Caixa", "blocos", Cube());
        library.AddNative("caixa_alta", "Caixa alta", "blocos", Cube());
        library.AddNative("pedra", "Pedra", "natureza", Cube());
        service = std::make_unique<AuthoringService>(world, host);
    }

    // Runs a request as client "ia" (or the given one) and returns the outcome.
    Outcome Run(const std::string& op, const std::string& args, const std::string& client = "ia",
                const std::string& request = "") {
        return service->Execute(op, Parse(args), CallContext{client, request});
    }
    // Creates one box at (x, z) and returns its id.
    int Create(float x, float z, const std::string& client = "ia") {
        const Outcome o = Run("objects.create",
                              R"({"objects":[{"asset":"caixa","x":)" + std::to_string(x) +
                                  R"(,"z":)" + std::to_string(z) + "}]}",
                              client);
        EXPECT_TRUE(o.ok) << core::WriteJson(o.error);
        return static_cast<int>(o.result.At("created")[0].At("id").IntOr(0));
    }
    std::uint64_t Revision() const { return world.document.revision; }
    std::string Code(const Outcome& o) const { return o.error.At("code").TextOr(""); }
    std::string Message(const Outcome& o) const { return o.error.At("message").TextOr(""); }

    core::World world{core::ProjectPaths{}};
    std::unique_ptr<core::RuntimeHost> runtime;
    FakeHost host;
    std::unique_ptr<AuthoringService> service;
};

}  // namespace quorin::authoring::test
