#pragma once
// The world editor's entry points: every one builds or takes the World and
// runs the editor on it until the window closes; the result is the process
// exit code (0, 1 option or window, 2 renderer, 3 automation step failed).

#include <filesystem>
#include <functional>
#include <string>

#include "core/platform/project.h"
#include "core/scene/scene.h"

namespace quorin::core {
class RuntimeHost;
class World;
}  // namespace quorin::core

namespace quorin::editor {

using GameHook = std::function<void(core::RuntimeHost&, const core::ProjectContext&)>;
using RuntimeInstaller = std::function<void(core::RuntimeHost&)>;

// Builds the World, resets its document to `blank` and runs the editor.
int RunEditor(int argc, char** argv, const GameHook& hook, const std::filesystem::path& defaultMap,
              const core::Scene& blank);
// Runs the editor on a World the caller owns, without a game hook.
int RunEditor(int argc, char** argv, core::World& world, const std::filesystem::path& defaultMap);
// Builds a World and a runtime host on it (1/60 s, at most 5 steps a frame),
// hands the host to `install`, and runs the editor.
int RunEditor(int argc, char** argv, const RuntimeInstaller& install,
              const std::filesystem::path& defaultMap);
int RunEditorOn(int argc, char** argv, core::World& world, const std::filesystem::path& defaultMap,
                const GameHook& hook);

// Told every text and progress the start-up splash shows, in order; empty
// by default (the test suites watch the phases through it).
extern std::function<void(const std::string& text, float progress)> splashObserver;
// Told the name of each shut-down step as it ends, in order; empty by default
// (the suites check the release order through it).
extern std::function<void(const std::string& step)> shutdownObserver;

// The hook `main` hands over: the project's script game without hot reload,
// installed at once on the runtime host.
void InstallScriptGame(core::RuntimeHost& host, const core::ProjectContext& project);

}  // namespace quorin::editor
