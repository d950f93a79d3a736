#pragma once
// The service fixture with a scene of the test's choosing, requests that carry
// the current revision as their base, and a direct call of one draft edit on a
// copy of the document's scene (for arguments the schema would refuse).

#include <map>
#include <string>

#include "authoring/service/edits/world_edits.h"
#include "core/foundation/json.h"
#include "service_fixture.h"

namespace quorin::authoring::test {

class EditsTest : public ServiceTest {
protected:
    // Replaces the document (and the history with it).
    void UseScene(core::Scene scene) {
        world.document.Reset(std::move(scene));
        service = std::make_unique<AuthoringService>(world, host);
    }
    // The default 88 m map with its 177 x 177 samples at `height`.
    static core::Scene FlatScene(float height = 0.0f) {
        core::Scene scene;
        scene.terrain.Fill([height](float, float) { return height; });
        return scene;
    }
    // `args` is a JSON object without its closing brace's base revision.
    Outcome Based(const std::string& op, const std::string& args) {
        std::string text = args;
        const std::size_t close = text.rfind('}');
        const std::string base = "\"base_revision\":" + std::to_string(Revision());
        text.insert(close, text.find(':') == std::string::npos ? base : "," + base);
        return Run(op, text);
    }
    // Runs the operation's edit alone on a copy of the scene; `draft` keeps
    // what it did.
    Outcome Direct(const std::string& op, const std::string& args, core::Scene& draft,
                   bool base = true) {
        draft = world.document.scene;
        std::map<std::string, std::int32_t> refs;
        EditContext context{world, service->history, world.document.scene, draft, base, Revision(),
                            refs,  nullptr};
        const Edit edit = FindEdit(op);
        EXPECT_NE(edit, nullptr) << op;
        return edit ? edit(context, Parse(args)) : Outcome();
    }
    std::string Field(const Outcome& o) const {
        return o.error.At("details").At("field").TextOr("");
    }
    std::string Hint(const Outcome& o) const { return o.error.At("hint").TextOr(""); }
    const core::Scene& Scene() const { return world.document.scene; }
};

}  // namespace quorin::authoring::test
