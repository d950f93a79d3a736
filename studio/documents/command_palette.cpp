// The command palette: one search box over the menu commands, the objects of
// the open map, the library's assets and the recent maps, ranked by how well
// each title matches. The list is rebuilt from live state whenever it is
// needed (twice a frame while open), never stored.

#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/path_text.h"
#include "core/platform/application_input.h"
#include "core/world/world.h"
#include "studio/documents/search_key.h"
#include "studio/map_editor.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

// These codes are looked up by KeyPressedIn, both in a supplied input's pressed list and on the
// real device.
constexpr int kKeyDown = 264;
constexpr int kKeyUp = 265;
// Shared by the scrolling in UpdatePalette and the row count in DrawPalette. If the two used
// different values, the selected row could fall outside the rows drawn.
constexpr int kVisibleRows = 10;

struct PaletteMenu {
    int menu;
    const char* title;
};
// The order here is the order in which commands are collected, so it decides the blank list and
// breaks ties within a rank. The number goes to MenuItems, while the title becomes the row's
// detail text and is searched with it.
constexpr PaletteMenu kPaletteMenus[9] = {
    {0, "Arquivo"}, {1, "Editar"},  {2, "Janela"},        {3, "Ferramentas"},       {4, "Executar"},
    {5, "Ajuda"},   {10, "Câmera"}, {22, "Visualização"}, {23, "Vistas guardadas"},
};

// Indexed by the argument of command 117. CommandKeywords tests for 0 to 8 with literal bounds, so
// a change of length here needs the same change there.
const char* const kModeKeywords[9] = {
    "objetos",
    "terreno relevo",
    "terreno materiais camadas",
    "terreno plantas",
    "terreno água lagos rios cachoeiras mar",
    "céu e névoa sol chuva",
    "física corpos juntas",
    "personagens rig",
    "terreno traçado estradas regiões distribuição construções",
};

// Indexed by the argument of command 118, under the literal bounds 0 to 7 in CommandKeywords.
const char* const kPanelKeywords[8] = {
    "ferramentas",
    "hierarquia",
    "inspetor detalhes",
    "biblioteca de assets",
    "histórico de mensagens",
    "scripts",
    "replays",
    "autoria",
};

// Gives extra search words that are matched but not drawn. The numbers are raw values of the
// Command enum, so renumbering that enum would silently attach the words to other commands. For
// example, command 117 with argument 4 can be found by "lagos" even when its label lacks that
// word.
std::string CommandKeywords(int command, int argument) {
    if ((command >= 1 && command <= 7) || command == 115 || command == 116) return "projeto";
    if (command >= 32 && command <= 34) return "mapa";
    if (command == 43) return "ampliar mapa restaurar painéis";
    if (command == 49) return "gráficos qualidade";
    if (command == 117 && argument >= 0 && argument <= 8) return kModeKeywords[argument];
    if (command == 118 && argument >= 0 && argument <= 7) return kPanelKeywords[argument];
    return std::string();
}

// True when every space-separated word of the query occurs in the text, both folded.
bool MatchesKeyWords(std::string_view foldedText, std::string_view foldedQuery) {
    // Words match as plain substrings, in any order, and may overlap. For "sal map" the first pass
    // tests bytes 0 to 3, the space at 3 is skipped, and the last word runs from 4 to the end. A
    // query that is empty or only spaces tests nothing and gives true.
    std::size_t at = 0;
    while (at < foldedQuery.size()) {
        if (foldedQuery[at] == ' ') {
            ++at;
            continue;
        }
        std::size_t end = foldedQuery.find(' ', at);
        if (end == std::string_view::npos) end = foldedQuery.size();
        if (foldedText.find(foldedQuery.substr(at, end - at)) == std::string_view::npos) {
            return false;
        }
        at = end;
    }
    return true;
}

bool MatchesWords(std::string_view text, std::string_view query) {
    // The folded temporaries live until the end of this full expression, so the views taken of
    // them stay valid during the call.
    return MatchesKeyWords(SearchKey(text), SearchKey(query));
}

// A supplied input replaces the device entirely, and only its pressed list counts. Without one,
// key repeats count too, so holding an arrow keeps moving the selection.
bool KeyPressedIn(const EditorInput* input, int key) {
    if (input)
        return std::find(input->pressed.begin(), input->pressed.end(), key) != input->pressed.end();
    core::platform::InputDevice& device = core::platform::ApplicationInput();
    return device.KeyPressed(key) || device.KeyRepeated(key);
}

}  // namespace

bool PaletteMatchesWords(std::string_view text, std::string_view query) {
    return MatchesWords(text, query);
}

// Gathers pairs of rank and entry, sorts them, then drops the ranks. What `value` means depends on
// the kind: a command argument, an object id, an index into the asset entries or an index into
// recentMaps. RunPaletteEntry relies on the same reading. The two indices hold only while their
// lists stay unchanged.
std::vector<MapEditor::PaletteEntry> MapEditor::PaletteResults(const EditorContext& ctx) const {
    const std::string query = SearchKey(palette.paletteQuery);
    // A query of nothing but spaces counts as blank, so it lists the commands instead of matching
    // everything.
    const bool blank = query.find_first_not_of(' ') == std::string::npos;
    // Each row is tested as it is collected, folded into one reused buffer, so
    // the thousands of objects and assets that do not match cost a fold and
    // no entry.
    std::vector<std::pair<int, PaletteEntry>> ranked;
    std::string text;
    // 6. Rank by the title alone: whole-query prefix, every word, or elsewhere;
    // -1 when the row does not match at all.
    auto rankOf = [&](std::string_view title, std::string_view detail, std::string_view keywords) {
        if (blank) return 0;
        text.clear();
        AppendSearchKey(text, title);
        // Measured after folding, because the folded title need not have as many bytes as the
        // original.
        const std::size_t titleSize = text.size();
        // The space keeps fields apart: a query word holds no space, so it cannot match across the
        // end of the title and the start of the detail.
        text += ' ';
        AppendSearchKey(text, detail);
        text += ' ';
        AppendSearchKey(text, keywords);
        // Tested over all three fields together, so one word may come from the title and another
        // from the detail or the keywords.
        if (!MatchesKeyWords(text, query)) return -1;
        // Taken after the last append, since growing `text` could move its storage and leave an
        // earlier view dangling.
        const std::string_view folded(text.data(), titleSize);
        // With title "Salvar mapa" and detail "Arquivo", the query "Salvar" gives 0, "mapa" gives
        // 1 and "Arquivo" gives 2. A title shorter than the query compares unequal here, without
        // an error. Spaces in the query count for the prefix test but not for the word test.
        return folded.compare(0, query.size(), query) == 0 ? 0
               : MatchesKeyWords(folded, query)            ? 1
                                                           : 2;
    };
    // 1. Commands, menu by menu, the first of equal rows only.
    std::vector<std::tuple<int, int, std::string>> taken;
    for (const PaletteMenu& menu : kPaletteMenus) {
        for (const MenuItem& row : MenuItems(ctx, menu.menu)) {
            // Skipped rows are not entered in `taken`, so a disabled row does not hide an equal,
            // enabled one in a later menu.
            if (row.separator || !row.enabled || row.command == Command::None ||
                row.command == Command::OpenPalette) {
                continue;
            }
            const int command = static_cast<int>(row.command);
            // Rows are equal only when command, argument and label all agree; one command under
            // two labels gives two entries.
            const bool repeated = std::any_of(taken.begin(), taken.end(), [&](const auto& t) {
                return std::get<0>(t) == command && std::get<1>(t) == row.argument &&
                       std::get<2>(t) == row.label;
            });
            if (repeated) continue;
            // Recorded before the match test, so a repeated row is judged once, with the title of
            // the first menu that holds it.
            taken.emplace_back(command, row.argument, row.label);
            std::string keywords = CommandKeywords(command, row.argument);
            const int rank = rankOf(row.label, menu.title, keywords);
            if (rank < 0) continue;
            PaletteEntry entry;
            entry.kind = PaletteCommand;
            entry.title = row.label;
            entry.label = row.label;
            entry.detail = menu.title;
            entry.shortcut = row.shortcut;
            // Moved only now, after rankOf has read the words through a view.
            entry.keywords = std::move(keywords);
            entry.command = command;
            entry.value = row.argument;
            entry.argument = row.argument;
            ranked.emplace_back(rank, std::move(entry));
        }
    }
    // 5. A blank query lists every command in menu order.
    if (!blank) {
        std::string detail;
        // 2. Objects of the open map.
        const core::AssetLibrary* assets = ctx.world.runtime != nullptr ? &ctx.Assets() : nullptr;
        for (const core::SceneObject& object : ctx.document.scene.objects) {
            // A view, so a row that does not match costs no copy. The title falls back from the
            // object's own name to its asset's name, then to the asset text stored in the object.
            std::string_view title = object.name;
            if (title.empty() && assets != nullptr) {
                if (const core::SceneAsset* asset = assets->Find(object.asset)) {
                    title = asset->name;
                }
            }
            if (title.empty()) title = object.asset;
            detail.assign("Objeto #");
            // The id is part of the searched text, and by substring, so typing 12 finds object 12
            // and also object 120.
            detail += std::to_string(object.id);
            detail += "  ·  ";
            detail += object.asset;
            const int rank = rankOf(title, detail, {});
            if (rank < 0) continue;
            PaletteEntry entry;
            entry.kind = PaletteObject;
            entry.title = title;
            entry.detail = detail;
            // The id, not the position, so the entry can be looked up again with Find when it is
            // run.
            entry.value = object.id;
            ranked.emplace_back(rank, std::move(entry));
        }
        // 3. The library's assets that are or will again be loaded.
        if (assets != nullptr) {
            for (std::size_t i = 0; i < assets->entries.size(); ++i) {
                const core::SceneAsset& asset = assets->entries[i];
                if (asset.retired || !(asset.loaded || asset.listedOnly || asset.unloaded)) {
                    continue;
                }
                detail.assign("Asset  ·  ");
                detail += asset.category;
                const int rank = rankOf(asset.name, detail, {});
                if (rank < 0) continue;
                PaletteEntry entry;
                entry.kind = PaletteAsset;
                entry.title = asset.name;
                entry.detail = detail;
                // The position in the whole catalogue, counting the entries skipped above, because
                // RunPaletteEntry indexes the same vector.
                entry.value = static_cast<int>(i);
                ranked.emplace_back(rank, std::move(entry));
            }
        }
        // 4. Recent maps but the open one.
        for (std::size_t i = 0; i < recentMaps.size(); ++i) {
            // Going through char8_t makes the path read the stored bytes as UTF-8. A plain char
            // string would be read in the platform's narrow encoding, which on Windows can garble
            // accented names.
            const std::filesystem::path path(
                std::u8string(recentMaps[i].begin(), recentMaps[i].end()));
            // Path equality compares the spelling and does not consult the disk, so another
            // spelling of the open map's path would still be listed.
            if (path == mapPath) continue;
            PaletteEntry entry;
            entry.kind = PaletteRecentMap;
            entry.title = core::Utf8Of(path.stem());
            entry.detail =
                "Mapa recente  ·  " +
                (path.has_parent_path() ? core::Utf8Of(path.parent_path().filename()) : "");
            entry.value = static_cast<int>(i);
            const int rank = rankOf(entry.title, entry.detail, {});
            if (rank >= 0) ranked.emplace_back(rank, std::move(entry));
        }
    }
    // Stable: within a rank, commands in menu order, then objects, assets, maps.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PaletteEntry> out;
    out.reserve(ranked.size());
    for (auto& r : ranked) out.push_back(std::move(r.second));
    return out;
}

std::vector<MapEditor::PaletteEntry> MapEditor::PaletteResults(const core::World& world) {
    return PaletteResults(Context(world));
}

// Ends any stroke first, then closes the open menu and stops typing in the outliner and library
// search boxes before the palette takes the keyboard. Query, selection and scroll start afresh at
// each opening.
void MapEditor::OpenPalette(EditorContext& ctx) {
    FinishStroke(ctx);
    menus.openMenu = -1;
    outliner.outlinerSearchTyping = false;
    library.librarySearchTyping = false;
    palette.paletteOpen = true;
    palette.paletteQuery.clear();
    palette.paletteSelected = 0;
    palette.paletteFirst = 0;
}

// The order matters: typing comes first, so the results, the arrow keys and Enter all work on the
// query as it stands this frame.
void MapEditor::UpdatePalette(EditorContext& ctx, const EditorInput* input) {
    const std::string before = palette.paletteQuery;
    // The rectangle is the one stored by the last DrawPalette.
    const int outcome = TypeInto(palette.paletteQuery, 64, palette.paletteRect, input);
    if (palette.paletteQuery != before) {
        // A changed query gives a different list, so the old position would point at an unrelated
        // row.
        palette.paletteSelected = 0;
        palette.paletteFirst = 0;
    }
    const std::vector<PaletteEntry> results = PaletteResults(ctx);
    const int n = static_cast<int>(results.size());
    // Stays 0 for an empty list, because std::clamp needs its upper bound to be no lower than its
    // lower one.
    const int last = std::max(n - 1, 0);
    if (KeyPressedIn(input, kKeyDown))
        palette.paletteSelected = std::min(palette.paletteSelected + 1, last);
    if (KeyPressedIn(input, kKeyUp))
        palette.paletteSelected = std::max(palette.paletteSelected - 1, 0);
    // Needed even when no key was pressed, since the list is rebuilt from live state and may have
    // shrunk under an unchanged query.
    palette.paletteSelected = std::clamp(palette.paletteSelected, 0, last);
    // Moves the window just enough to show the selection. With first 0 and selected 12, the
    // maximum is 12 - 9 = 3, so rows 3 to 12 show. Going up to row 2 from there, the outer minimum
    // pulls first down to 2.
    palette.paletteFirst =
        std::min(std::max({palette.paletteFirst, 0, palette.paletteSelected - (kVisibleRows - 1)}),
                 palette.paletteSelected);
    if (outcome == 2 || outcome == 3) {
        palette.paletteOpen = false;
    } else if (outcome == 1 && n > 0) {
        RunPaletteEntry(ctx, results[static_cast<std::size_t>(palette.paletteSelected)]);
    }
}

void MapEditor::RunPaletteEntry(EditorContext& ctx, const PaletteEntry& entry) {
    // Closed before acting, so the palette goes away even when the entry no longer resolves to
    // anything.
    palette.paletteOpen = false;
    switch (entry.kind) {
        case PaletteCommand:
            Execute(ctx, static_cast<Command>(entry.command), entry.value);
            break;
        case PaletteObject: {
            // The object may have been removed since the entry was built; then the modes and the
            // selection stay as they are.
            if (ctx.document.Find(entry.value) == nullptr) break;
            terrainMode = false;
            charactersMode = false;
            environmentMode = false;
            physicsMode = false;
            Cancel();
            // Set before FrameSelection, and after Cancel, so that the framing finds the chosen
            // object selected.
            selection.ids = {entry.value};
            outliner.anchorId = entry.value;
            FrameSelection(ctx);
            status = entry.title + " selecionado e enquadrado.";
            break;
        }
        case PaletteAsset:
            // An index outside the current catalogue does nothing.
            if (ctx.world.runtime != nullptr && entry.value >= 0 &&
                static_cast<std::size_t>(entry.value) < ctx.Assets().entries.size()) {
                PickAsset(ctx, entry.value);
            }
            break;
        case PaletteRecentMap:
            Execute(ctx, Command::OpenRecentMap, entry.value);
            break;
        default:
            break;
    }
}

void MapEditor::RunPaletteEntry(core::World& world, const PaletteEntry& entry) {
    RunPaletteEntry(Context(world), entry);
}

void MapEditor::DrawPalette(EditorContext& ctx, const UI& given) {
    // A copy, so the layer and clipping changes do not reach the caller's UI.
    UI ui = given;
    ui.layer = kLayerDialogs;
    ui.clipping = false;
    const Vector2 canvas = tk::CanvasSize(ui);
    ui.Box(0.0f, 0.0f, canvas.x, canvas.y, Color{0, 0, 0, 0x73});
    ui.BlockAll();
    // Built afresh rather than taken from UpdatePalette, so its length may differ from the one the
    // scroll position was computed for.
    const std::vector<PaletteEntry> results = PaletteResults(ctx);
    const int n = static_cast<int>(results.size());
    const float W = screenSize.x;
    const float pw = std::min(W - 16.0f, 640.0f);
    const float x = std::round(W / 2.0f - pw / 2.0f);
    // The outer maximum gives no rows when the list has shrunk above the first visible row.
    // Otherwise the count stops at n, which keeps each index in the loop below within `results`.
    const int rows = std::max(0, std::min(n - palette.paletteFirst, kVisibleRows));
    // Three rows give 90 + 8 + 48 + 28 = 174. The fixed 116 leaves room for the "nothing found"
    // line instead of rows.
    const float h = n > 0 ? static_cast<float>(rows) * 30.0f + 8.0f + 48.0f + 28.0f : 116.0f;
    palette.paletteRect = ui.R(x, 88.0f, pw, h);
    palette.paletteRows.clear();
    ui.Box(x + 2.0f, 91.0f, pw, h, Color{0, 0, 0, 90});
    ui.Frame(x, 88.0f, pw, h, 2.0f, tk::PanelBg, tk::ControlBorder);
    ui.Frame(x + 8.0f, 96.0f, pw - 16.0f, 32.0f, 2.0f, tk::Recessed, tk::Focus);
    ui.Icon(8, x + 24.0f, 112.0f, 14.0f, tk::TextSecondary);
    if (palette.paletteQuery.empty()) {
        ui.Label("Buscar comandos, objetos, assets e mapas...", x + 40.0f, 96.0f, pw - 60.0f, 32.0f,
                 13.0f, tk::TextMuted);
    } else {
        ui.Label(palette.paletteQuery, x + 40.0f, 96.0f, pw - 60.0f, 32.0f, 13.0f, tk::Text);
        // Capped so that a long query cannot push the caret out of the search field.
        const float caret = std::min(pw - 64.0f, ui.Width(palette.paletteQuery, 13.0f));
        ui.Box(x + 40.0f + caret, 104.0f, 1.0f / ui.scale, 16.0f, tk::Text);
    }
    if (n == 0) {
        ui.Label("Nada encontrado.", x + 16.0f, 136.0f, pw - 32.0f, 32.0f, 13.0f, tk::TextMuted);
    }
    for (int i = 0; i < rows; ++i) {
        const int index = palette.paletteFirst + i;
        const PaletteEntry& entry = results[static_cast<std::size_t>(index)];
        const float y = 136.0f + 30.0f * static_cast<float>(i);
        const bool hovered = ui.Hover(x + 4.0f, y, pw - 8.0f, 30.0f);
        // Kept in drawing order, one for each visible row, for TestPaletteRow to read.
        palette.paletteRows.push_back(ui.R(x + 4.0f, y, pw - 8.0f, 30.0f));
        const bool highlighted = index == palette.paletteSelected;
        if (highlighted) {
            ui.Box(x + 4.0f, y, pw - 8.0f, 30.0f, tk::Primary);
        } else if (hovered) {
            ui.Box(x + 4.0f, y, pw - 8.0f, 30.0f, tk::Raised);
        }
        int icon = 66;
        if (entry.kind == PaletteCommand) {
            // A mode command carries its mode in `value`, so it can show that mode's own icon;
            // other commands share one.
            icon = entry.command == static_cast<int>(Command::SetMode)
                       ? ModeIcon(static_cast<Mode>(entry.value))
                       : 50;
        } else if (entry.kind == PaletteObject) {
            icon = 61;
        } else if (entry.kind == PaletteAsset) {
            icon = 42;
        }
        const Color ink = highlighted ? tk::Text : tk::TextSecondary;
        ui.Icon(icon, x + 20.0f, y + 15.0f, 14.0f, ink);
        // The shortcut's width plus a gap, or 0 without one. The detail's box ends this much
        // earlier, and the title gives up this width and the detail's. At width 640, with no
        // shortcut and a detail 100 wide, the title gets 640 - 8 - 100 - 56 = 476.
        const float s = entry.shortcut.empty() ? 0.0f : ui.Width(entry.shortcut, 12.0f) + 16.0f;
        const float d = std::min(ui.Width(entry.detail, 12.0f), 200.0f);
        ui.Label(entry.title, x + 36.0f, y, pw - 8.0f - d - s - 56.0f, 30.0f, 13.0f, ink);
        ui.Label(entry.detail, x + 4.0f, y, pw - 18.0f - s, 30.0f, 12.0f,
                 highlighted ? tk::Text : tk::TextMuted, 2);
        if (s > 0.0f) {
            ui.Label(entry.shortcut, x + 4.0f, y, pw - 18.0f, 30.0f, 12.0f,
                     highlighted ? tk::Text : tk::TextDisabled, 2);
        }
        if (hovered) {
            tk::SetCursor(tk::kCursorHand);
            if (ui.LeftPressed()) {
                RunPaletteEntry(ctx, entry);
                // Leaves at once, since the entry has closed the palette and may have changed the
                // editor's state. `entry` itself stays valid during the call because `results` is
                // local.
                return;
            }
        }
    }
    // Counts all matches, not just the visible rows.
    const std::string footer = std::to_string(n) + (n == 1 ? " resultado" : " resultados") +
                               "  ·  setas escolhem  ·  Enter executa  ·  Esc fecha";
    ui.Label(footer, x + 12.0f, 88.0f + h - 26.0f, pw - 24.0f, 22.0f, 12.0f, tk::TextDisabled);
}

// Takes an index into the whole result list and gives the centre of that row as last drawn. With
// first 3, index 5 is the drawn row 2. A closed palette or a row scrolled out of view gives (-1,
// -1).
Vector2 MapEditor::TestPaletteRow(int index) const {
    if (!palette.paletteOpen) return Vector2{-1.0f, -1.0f};
    const int at = index - palette.paletteFirst;
    if (at < 0 || at >= static_cast<int>(palette.paletteRows.size())) return Vector2{-1.0f, -1.0f};
    const Rectangle& r = palette.paletteRows[static_cast<std::size_t>(at)];
    return Vector2{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
}

}  // namespace quorin::editor
