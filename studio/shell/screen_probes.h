#pragma once
// The screen-probe dump: when QUORIN_SONDAS names a file, the editor rewrites
// it after every drawn frame with where its controls landed, so that a test
// driving the real window from outside (xdotool) can aim its clicks. One item
// per line, fields separated by a tab, pixels rounded to integers:
//   quadro  <drawn frames>
//   janela  <pixel width> <pixel height> <ui scale>
//   ancora  <name> <index> <x> <y> <w> <h>     the frame's control anchors
//   barra   <slot> <text> <x> <y> <w> <h>      the status bar's filled slots
//   sonda   <name> <x> <y>                     the Test* probes, -1 -1 when not shown
//   modo    <editor mode> <dirty 0/1> <document revision>
//   registro <text>                            the message log, newest first, whole
//   dica    <text>                             the tooltip shown, when one is
// Probe names carry their argument after a slash: "TestToolbarSave",
// "TestMenuTitle/2", "TestViewAxis/0", "TestMenuItem/<item label>" (the open
// menu's enabled rows), "TestPaletteRow/<result index>",
// "TestAuthoringRevert/<step id>", "TestPromptButton/<button>",
// "TestMessageBox", "TestMapsApply" and "TestMapRow/<row>" (its rows in
// sight, while the maps dialog is open), "TestGraphicsLevel/<level>" (while
// the graphics dialog is open), "TestWindowButton/<i>" (the title bar's own
// buttons, 0 to 2), and,
// while their controls are shown, "TestStopAi", "TestObjectCentre/<id>",
// "TestSelected/<id>", "TestGizmoHandle/<handle>", "TestGizmoMetres/<axis>",
// "TestGesture/<kind>", "TestJointHandle/<i>", "TestJointAnchor",
// "TestHierarchyRow|Before|After|Eye|Lock|Selected|Renaming/<id>",
// "TestHierarchyBelow", "TestTerrainTab/<tab>", "TestTerrainCentre",
// "TestTerrainStroke", "TestTerrainRow/<id>", "TestLakeHandle/<i>",
// "TestFeatureHandle/<i>" (an "m" before the index: the middle of an edge),
// "TestWaterPlus/<row>", "TestAssetTile/<id>", "TestAssetSelected/<id>",
// "TestAssetRecycle" and "TestLibraryFolderRow/<name>"; the blocks in
// screen_probes.cpp say what each point is.
// Main thread only.

#include <cstdint>
#include <filesystem>
#include <string>

namespace quorin::core {
class SceneDocument;
}

namespace quorin::editor {

class EditorContext;
class MapEditor;
class UI;

// What one drawn frame tells the dump besides the editor itself.
struct ProbeFrame {
    std::uint64_t frame = 0;  // drawn frames so far, this one included
    int pixelWidth = 0;       // the window's render surface
    int pixelHeight = 0;
};

class ScreenProbes {
public:
    ScreenProbes() = default;
    explicit ScreenProbes(std::filesystem::path file) : file_(std::move(file)) {}
    // Reads QUORIN_SONDAS; inactive when it is unset or empty.
    static ScreenProbes FromEnvironment();

    bool Active() const { return !file_.empty(); }
    const std::filesystem::path& File() const { return file_; }

    // The dump of the frame the editor has just drawn with `ui`.
    static std::string Text(const MapEditor& editor, const EditorContext& context, const UI& ui,
                            const core::SceneDocument& document, const ProbeFrame& frame);
    // Writes the text to "<file>.tmp" and renames it over the file, so that a
    // reader never sees half a dump. False with the reason in `error`.
    bool Write(const std::string& text, std::string& error) const;
    // Text and Write in one, for the frame loop: a failure is told once on
    // standard error and the next frames keep trying.
    void Dump(const MapEditor& editor, const EditorContext& context, const UI& ui,
              const core::SceneDocument& document, const ProbeFrame& frame);

private:
    std::filesystem::path file_;
    bool failureTold_ = false;
};

}  // namespace quorin::editor
