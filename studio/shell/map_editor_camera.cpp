// The editor's camera members: the view over the current map's terrain, its
// modes and speed, and the nine saved views of the open map.

#include <cstdio>
#include <sstream>
#include <string>
#include <system_error>

#include "core/foundation/durable_write.h"
#include "core/foundation/path_text.h"
#include "core/platform/paths.h"
#include "studio/map_editor.h"
#include "ui/ui.h"

namespace quorin::editor {

// Indexed by shoreChannel, so the order is part of the meaning and SetShading caps the channel at
// 8, the last entry.
const char* const ShoreChannelNames[9] = {"úmido",     "filme",          "renda",
                                          "alcance",   "fase",           "inclinação",
                                          "exposição", "grade do campo", "profundidade da água"};

namespace {

// Nine short lines of numbers: a file far past this is no list of views, and
// is not read whole.
constexpr std::uint64_t kBookmarksSizeLimit = 1024 * 1024;

GroundFunction Ground(const EditorContext& context) {
    // The function keeps a reference to the context, so it must not be stored beyond the context's
    // life.
    return [&context](float x, float z) { return context.Height(x, z); };
}

const core::Terrain& TerrainOf(const EditorContext& context) {
    return context.document.scene.terrain;
}

// "%.*f" with the decimal point shown as a comma.
std::string Decimal(float value, int decimals) {
    char text[64];
    // snprintf stays within the buffer and cuts a longer text short. A value of 1.5 with 2
    // decimals is printed as "1.50" and shown as "1,50".
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
    std::string shown = text;
    for (char& c : shown) {
        if (c == '.') c = ',';
    }
    return shown;
}

}  // namespace

Camera3D MapEditor::Camera() const { return camera.Camera(); }

Vector3 MapEditor::CameraPosition() const { return camera.Camera().position; }

void MapEditor::SetFlying(EditorContext& ctx, bool on) {
    // Asking for the mode already in use leaves both the camera and the status line alone.
    if (on == camera.flying) return;
    camera.SetFlying(on, TerrainOf(ctx));
    status = on ? "Câmera livre: botão direito olha em volta, WASD voa, Q e E descem e sobem, "
                  "Shift acelera. Shift F volta a orbitar."
                : "Câmera em órbita.";
}

void MapEditor::LookAround(Vector2 delta) { camera.LookAround(delta); }

void MapEditor::ChooseCameraView(int view) {
    // The copy below is taken from the camera after this call, not from the argument, so it
    // follows the view the camera actually holds.
    camera.ChooseView(view);
    // The pitch floor of the viewport's pointer routing leaves views 1, 3 and 4.
    cameraView = camera.view;
}

void MapEditor::SetOrthographic(bool on) {
    camera.orthographic = on;
    status = on ? "Projeção ortográfica: medidas iguais perto e longe; a roda aproxima. Num 5 "
                  "volta à perspectiva."
                : "Projeção em perspectiva.";
}

void MapEditor::SetShading(ShadingView view, int channel) {
    // One sentence for each accepted ShadingView value, in the order of the enum's numbers 0 to 6;
    // a new view needs its sentence here and a wider range check below.
    static const char* const kSentences[7] = {
        "Sombreamento iluminado, como no jogo.",
        "Sem luz: só a cor das superfícies, sem sol, sombra nem névoa.",
        "Arame: os triângulos do terreno, dos objetos, das plantas e da água.",
        "Normais: a direção de cada superfície em cor (X vermelho, Y verde, Z azul).",
        "Só a luz: toda superfície em cinza 0,5; o que sobra é a luz do sol, do céu e da sombra.",
        "Só o indireto: a luz rebatida do céu e do chão, com a oclusão, sem o sol.",
        "Beira do mar: um canal da areia e da água, sem luz (menu Visualização)."};
    const int index = static_cast<int>(view);
    if (index < 0 || index > 6) return;
    shadingView = view;
    // A negative channel keeps the current one, and 12 becomes 8. The channel is stored for any
    // view, though only the shore view names it in the status.
    if (channel >= 0) shoreChannel = std::min(channel, 8);
    status = kSentences[index];
    if (view == ShadingView::Shore) {
        status += std::string(" Canal: ") + ShoreChannelNames[shoreChannel] + ".";
    }
}

// Slot 0 asks for the first free slot: with 1 and 2 filled it takes 3, and with all nine filled it
// overwrites 1. Other numbers outside 1 to 9 are ignored.
void MapEditor::SaveBookmark(int slot) {
    if (slot == 0) {
        slot = 1;
        for (int s = 1; s <= 9; ++s) {
            if (!bookmarks[static_cast<std::size_t>(s - 1)].filled) {
                slot = s;
                break;
            }
        }
    } else if (slot < 1 || slot > 9) {
        return;
    }
    // Stored into a local first, so a view the camera refuses leaves the old bookmark in its slot.
    CameraBookmark view;
    if (!camera.Store(view)) {
        status = "Esta vista não pode ser guardada.";
        return;
    }
    bookmarks[static_cast<std::size_t>(slot - 1)] = view;
    const std::string digit = std::to_string(slot);
    status = "Vista " + digit + " guardada. Shift " + digit + " volta a ela.";
    // Writing puts out all nine slots at once, which would replace an unreadable file with only
    // this session's views. The new view therefore stays in memory.
    if (!bookmarksReadable) {
        status += " Vale só nesta sessão: o arquivo de vistas deste mapa não pôde ser lido.";
        return;
    }
    // A map without a path has no bookmarks file, so the view lives in memory only.
    if (mapPath.empty()) return;
    const std::filesystem::path file = CameraBookmarksPath(mapPath);
    std::error_code ignored;
    // The error is dropped because a folder that is still missing makes the write below fail, and
    // that failure reaches the status.
    std::filesystem::create_directories(file.parent_path(), ignored);
    std::string error;
    if (!core::WriteFileReplacing(file, WriteCameraBookmarks(bookmarks), error)) {
        status += " Vale só nesta sessão: " + error;
    }
}

// An empty slot leaves the camera where it is, and the status tells how to fill it.
void MapEditor::GoToBookmark(EditorContext& ctx, int slot) {
    if (slot < 1 || slot > 9) return;
    const CameraBookmark& view = bookmarks[static_cast<std::size_t>(slot - 1)];
    const std::string digit = std::to_string(slot);
    if (view.filled) {
        camera.Restore(view, TerrainOf(ctx), Ground(ctx));
        status = "Vista " + digit + ".";
    } else {
        status = "Nenhuma vista " + digit + " guardada. Ctrl " + digit + " guarda a vista atual.";
    }
}

void MapEditor::SetCameraSpeed(float factor) {
    camera.SetSpeed(factor);
    // Shows the speed the camera holds after the call, not the factor asked for.
    status = "Velocidade da câmera: " + Decimal(camera.speed, 2) + "×.";
}

float MapEditor::FlySpeed(const EditorContext& ctx) const {
    return camera.FlySpeed(TerrainOf(ctx));
}

void MapEditor::FlyMove(EditorContext& ctx, float forward, float right, float up, float seconds,
                        bool fast) {
    // The order changes here: seconds goes ahead of forward, right and up. All four are floats, so
    // the compiler would not notice a swap.
    camera.FlyMove(TerrainOf(ctx), Ground(ctx), seconds, forward, right, up, fast);
}

void MapEditor::KeepEyeInBounds(const EditorContext& ctx) {
    camera.KeepEyeInBounds(TerrainOf(ctx), Ground(ctx));
}

void MapEditor::PanView(EditorContext& ctx, const UI& ui, Vector2 delta) {
    // The pan is scaled with the viewport's height as ui.R returns it, not with the raw
    // viewportRect; only the height is used.
    const Rectangle r =
        ui.R(viewportRect.x, viewportRect.y, viewportRect.width, viewportRect.height);
    camera.Pan(delta, r.height, TerrainOf(ctx), Ground(ctx));
}

void MapEditor::LoadBookmarks() {
    // Cleared before any early return, so the views of the previous map never carry over to this
    // one.
    bookmarks = {};
    bookmarksPath = mapPath;
    bookmarksReadable = true;
    if (mapPath.empty()) return;
    const std::filesystem::path file = CameraBookmarksPath(mapPath);
    // Read as the map opens: a FIFO in its place would hold the editor, so
    // only a regular file is read.
    std::string text;
    std::string refusal;
    const EditorFiles::TextReadResult read =
        files.ReadText(file, kBookmarksSizeLimit, text, &refusal);
    // A missing file is the normal case for a map without saved views. bookmarksReadable stays
    // true, so the first SaveBookmark may create the file.
    if (read == EditorFiles::TextReadResult::Missing) return;
    std::istringstream in(text);
    if (read != EditorFiles::TextReadResult::Read || !ReadCameraBookmarks(in, bookmarks)) {
        // The parser may have filled some slots before it failed, so they are emptied again. The
        // flag set next is what stops SaveBookmark from writing over the file.
        bookmarks = {};
        bookmarksReadable = false;
        // Appended, so that the message already in the status line stays visible.
        status += " As vistas guardadas em " + core::Utf8Of(file) +
                  " não puderam ser lidas; o arquivo ficou como estava e nada será gravado "
                  "nele nesta sessão.";
        if (!refusal.empty()) status += " " + refusal;
    }
}

}  // namespace quorin::editor
