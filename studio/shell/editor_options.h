#pragma once
// The world editor's command line: every option with its default, the two
// error lines and the process exit codes. There is no configuration file for
// these; the words come from the command line only.

#include <string>
#include <vector>

namespace quorin::editor {

// The asset viewer's and the physics laboratory's 3D stages render at twice
// the resolution; "--sem-supersampling" turns it off.
extern bool stageSupersample;

// Process exit codes.
enum EditorExit : int {
    kExitOk = 0,
    kExitOptionOrWindow = 1,
    kExitRendererNotReady = 2,
    kExitAutomationFailed = 3,
};

struct EditorOptions {
    std::string output = "build/editor-workspace.png";
    std::vector<std::string> commands;  // "--executar", in the order given
    int interfaceFrames = 0;            // 0: off
    double idleSeconds = 0.0;           // 0: off
    int width = 0, height = 0;          // 0: 1440 x 900
    float uiScale = -1.0f;              // -1: not given
    bool hasCentre = false;
    float centreX = 0.0f, centreY = 0.0f;
    std::string api;  // "gl", "dx12" or empty
    bool editorCapture = false;
    bool waitForLibrary = false;
    bool performance = false;
    bool graphics = false;
    bool physicsLab = false;
    bool fullGrid = false;
    bool noSupersampling = false;
    bool mcp = false;
    bool noMcp = false;

    // Capture, interface measuring or idle measuring asked for.
    bool Automation() const { return interfaceFrames != 0 || editorCapture || idleSeconds > 0.0; }
    // The window size the run works at: at least 960 x 600, 1440 x 900 when not given.
    int WindowWidth() const;
    int WindowHeight() const;
    // Whether the bridge is to be started.
    bool BridgeWanted() const { return Automation() ? mcp : (!noMcp || mcp); }
};

inline constexpr const char* kBadNumberLine = "Argumento de janela inválido.";
inline constexpr const char* kBadApiLine = "--api pede gl ou dx12.";

// Decodes the words after the program's own; false with the error line when a
// number cannot be read or "--api" names another interface.
bool ParseEditorOptions(const std::vector<std::string>& words, EditorOptions& out,
                        std::string& error);

}  // namespace quorin::editor
