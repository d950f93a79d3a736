// The library and sources panels of the asset studio. The library panel draws
// a flat list of rows (the open source, a header per library folder with its
// packages, the packages outside the catalogue, or one empty row) that
// RebuildLibraryRows derives from the catalogue only when the key of its
// inputs changes; only the rows in view are drawn, and the rows just beyond
// ask for their pictures ahead. The sources panel lists the working folder's
// files through the same kind of cached, filtered index list.
#include "asset_studio/library_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "asset_studio/asset_editor.h"
#include "core/foundation/path_text.h"
#include "ui/kit.h"
#include "ui/scroll.h"
#include "ui/small_controls.h"
#include "ui/text_field.h"

namespace quorin::editor {

namespace fs = std::filesystem;

namespace {

// Both the title of the outside group and its key in collapsedFolders.
constexpr const char* kOutside = "Fora do catálogo";
// RebuildLibraryRows lays rows out with these heights and DrawLibrary draws with them, so a row
// must use the same constant in both.
constexpr float kSourceHeight = 44.0f, kHeaderHeight = 26.0f, kPackageHeight = 44.0f;
constexpr float kEmptyHeight = 64.0f;
constexpr float kFileRowHeight = 40.0f;

// The last component of a relative name written with "/" or "\".
std::string LastComponent(const std::string& relative) {
    const std::size_t cut = relative.find_last_of("/\\");
    return cut == std::string::npos ? relative : relative.substr(cut + 1);
}

// Everything before the last "/" or "\", empty at the top of the folder.
std::string FolderPart(const std::string& relative) {
    const std::size_t cut = relative.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : relative.substr(0, cut);
}

// The defaults give an enabled entry with no shortcut text and -1 for the icon.
AssetEditor::MenuItem Item(AssetEditor::Action action, std::string label, std::string shortcut = {},
                           bool enabled = true, int icon = -1) {
    AssetEditor::MenuItem m;
    m.action = action;
    m.label = std::move(label);
    m.shortcut = std::move(shortcut);
    m.enabled = enabled;
    m.icon = icon;
    return m;
}

AssetEditor::MenuItem MenuSeparator() {
    AssetEditor::MenuItem m;
    m.action = AssetEditor::Quit;  // number 6, what separators carry
    m.separator = true;
    return m;
}

// Shares one wording between the menus of packages and files. The label asks for confirmation once
// the removal is armed, and the entry is disabled during a compile.
AssetEditor::MenuItem RemovalItem(const char* label, bool armed, bool compiling) {
    return Item(AssetEditor::DeleteSelected, armed ? "Confirmar: mandar para a Lixeira" : label,
                "Delete", !compiling, 21);
}

// The trash button of a hovered or armed row, at its right end and centred
// in its height: whether the pointer is over it, and whether it was clicked.
struct Trash {
    bool over = false;
    bool clicked = false;
};
// The trash button of the row that acts on `target`. When a row goes, the
// next one moves up under the still pointer with its own trash button, which
// must not take the clicks aimed at the one that went.
Trash TrashButton(const UI& ui, float right, float top, float height, bool armed,
                  const char* tooltip, const fs::path& target) {
    // The button is 28 square and ends 10 units before `right`. In a row 44 high it starts 8 below
    // the top, in a row 40 high it starts 6 below.
    const float bx = right - 38.0f, by = top + (height - 28.0f) / 2.0f;
    Trash t;
    t.over = ui.Hover(bx, by, 28.0f, 28.0f);
    // The id comes from the target's path, not the row's position, so a row that moves into the
    // same place counts as a different button.
    const bool settled = tk::Settled(
        ui, HashId(core::Utf8Of(target), HashId("lixeira", ui.idScope)), bx, by, 28.0f, 28.0f);
    // IconButton stands before `settled` in the condition on purpose: the other way round, &&
    // would skip the call and the button would not be drawn until it had settled.
    t.clicked = tk::IconButton(ui, 21, bx, by, 28.0f, 28.0f,
                               armed ? "Clique de novo para mandar para a Lixeira" : tooltip, armed,
                               true, 16.0f) &&
                settled;
    return t;
}

// Ids depend on the text and a seed per row type, so a package and a file with the same text get
// separate ids within one scope.
std::uint64_t Seeded(const UI& ui, const std::string& text, const char* seed) {
    return HashId(text, HashId(seed, ui.idScope));
}

// Changes ASCII letters only, in place. The bytes of accented UTF-8 letters pass unchanged:
// "Árvore" keeps its "Á", so a search for "árvore" does not match it.
void Fold(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
}

}  // namespace

std::string Lower(std::string text) {
    Fold(text);
    return text;
}

// Below 1 MiB the size is rounded up to whole KB: 1 byte gives "1 KB", 1025 give "2 KB" and 0
// stays "0 KB". From there on it has two decimals, so 1572864 bytes read "1,50 MB".
std::string FileSizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = 1048576;
    if (bytes < kMiB) return std::to_string((bytes + 1023) / 1024) + " KB";
    char text[48];
    std::snprintf(text, sizeof(text), "%.2f MB", static_cast<double>(bytes) / kMiB);
    std::string out = text;
    // Puts in the decimal comma of the Portuguese interface; the text holds no other point.
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

LoadingHeader LibraryLoadingHeader(int inFlightAndQueued, int expected, bool photoMode) {
    LoadingHeader h;
    // A negative count is treated as nothing waiting.
    const int r = std::max(0, inFlightAndQueued);
    if (photoMode) {
        h.label = "Carregando " + std::to_string(r) + (r == 1 ? " modelo" : " modelos");
        // A negative fraction stands for "share unknown": this mode knows how many models wait but
        // not out of how many.
        h.fraction = -1.0f;
        return h;
    }
    // On-demand requests can join a bulk load after its count was taken, so
    // more may wait than were expected: what is done never goes below nothing.
    const int t = std::max(1, expected);
    // With 10 expected and 3 waiting, 7 are done and the fraction is 0.7. With 4 expected and 6
    // waiting, the difference of -2 is raised to 0. An expected count of 0 was made 1 above, which
    // also keeps the division below valid.
    const int d = std::clamp(t - r, 0, t);
    h.label = "Carregando a biblioteca: " + std::to_string(d) + " de " + std::to_string(t);
    h.fraction = std::clamp(static_cast<float>(d) / static_cast<float>(t), 0.0f, 1.0f);
    return h;
}

// Both arguments are indices into `folders` and `names` and must lie within both. The index
// settles full ties, so two different entries never compare equal and the sorted order is the same
// on each run.
bool LibraryOrder::operator()(int a, int b) const {
    const std::string& fa = folders[static_cast<std::size_t>(a)];
    const std::string& fb = folders[static_cast<std::size_t>(b)];
    if (const int c = fa.compare(fb); c != 0) return c < 0;
    const std::string& na = names[static_cast<std::size_t>(a)];
    const std::string& nb = names[static_cast<std::size_t>(b)];
    if (const int c = na.compare(nb); c != 0) return c < 0;
    return a < b;
}

// ---------------------------------------------------------------------------
// Library rows

void AssetEditor::RebuildLibraryRows() {
    const bool hasSource = !session.sources.empty();
    // The key must hold each input that the rows depend on; one left out would leave old rows on
    // screen. The revision and listings numbers stand beside the sizes because a list can change
    // and keep its length.
    std::string key;
    key.reserve(64 + librarySearch.size());
    key += std::to_string(library.entries.size());
    key += '|';
    key += std::to_string(library.revision);
    key += '|';
    key += std::to_string(controller.loose_packages.size());
    key += '|';
    key += std::to_string(controller.listings);
    key += '|';
    key += librarySearch;
    key += '|';
    key += hasSource ? '1' : '0';
    // Folding a group changes the key too, so a click on a header leads to a rebuild.
    for (const std::string& group : collapsedFolders) {
        key += '|';
        key += group;
    }
    if (key == libraryRowsKey) return;
    libraryRowsKey = std::move(key);

    libraryRows.clear();
    const std::string q = Lower(librarySearch);
    // `y` counts from the top of the content, without scrolling. Each row starts where the one
    // before it ends, and DrawLibrary's binary search needs that order.
    float y = 0.0f;
    if (hasSource) {
        libraryRows.push_back(LibraryRow{0, -1, {}, 0, 0.0f, kSourceHeight});
        y = kSourceHeight;
    }

    // Kept entries with their folded names. The folders are few: each text is
    // folded once and ranked, so that the sort compares the folder as a
    // number; equal folded folders share a rank, which keeps the order of
    // LibraryOrder (folded folder, folded name, index).
    const std::size_t n = library.entries.size();
    // Kept between rebuilds to reuse its memory. Slots of entries that are filtered out may hold
    // old ranks, so only the indices in `kept` may be used to read folderRank.
    LibraryRowScratch& w = rowScratch;
    w.names.resize(n);
    w.folderRank.resize(n);
    w.folderIds.clear();
    w.folders.clear();
    std::vector<int>& kept = w.kept;
    kept.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const core::SceneAsset& e = library.entries[i];
        // Entries without a manifest path and retired ones get no row, whatever the search says.
        if (e.manifestPath.empty() || e.retired) continue;
        // The number given to a new category is its position in w.folders, so the folded text must
        // be appended at once when `added` is true.
        const auto [at, added] =
            w.folderIds.try_emplace(e.category, static_cast<int>(w.folders.size()));
        if (added) w.folders.push_back(Lower(e.category));
        const std::string& folder = w.folders[static_cast<std::size_t>(at->second)];
        std::string& name = w.names[i];
        name.assign(e.name);
        Fold(name);
        // One match in name, id or folder is enough, and an empty search keeps all entries that
        // got this far.
        if (!q.empty() && name.find(q) == std::string::npos && e.id.find(q) == std::string::npos &&
            folder.find(q) == std::string::npos) {
            continue;
        }
        w.folderRank[i] = at->second;
        kept.push_back(static_cast<int>(i));
    }
    // Sorts positions rather than the texts themselves, because folderRank still refers to folders
    // by their position in w.folders.
    std::vector<int> byText(w.folders.size());
    for (std::size_t k = 0; k < byText.size(); ++k) byText[k] = static_cast<int>(k);
    std::sort(byText.begin(), byText.end(), [&](int a, int b) {
        return w.folders[static_cast<std::size_t>(a)] < w.folders[static_cast<std::size_t>(b)];
    });
    std::vector<int> rank(w.folders.size(), 0);
    for (std::size_t k = 1; k < byText.size(); ++k) {
        const std::size_t a = static_cast<std::size_t>(byText[k - 1]);
        const std::size_t b = static_cast<std::size_t>(byText[k]);
        // For the folders "casas", "arvores" and "casas" (the last folded from "Casas"), the text
        // order is 1, 0, 2. Position 1 gets rank 0, and positions 0 and 2 both get rank 1.
        rank[b] = rank[a] + (w.folders[a] == w.folders[b] ? 0 : 1);
    }
    // Replaces each folder number by its rank in the same slot. This must run once per rebuild and
    // before the sort, as a second pass would take ranks for folder numbers.
    for (int i : kept) {
        int& r = w.folderRank[static_cast<std::size_t>(i)];
        r = rank[static_cast<std::size_t>(r)];
    }
    std::sort(kept.begin(), kept.end(), [&w](int a, int b) {
        const int ra = w.folderRank[static_cast<std::size_t>(a)];
        const int rb = w.folderRank[static_cast<std::size_t>(b)];
        if (ra != rb) return ra < rb;
        const int c =
            w.names[static_cast<std::size_t>(a)].compare(w.names[static_cast<std::size_t>(b)]);
        return c != 0 ? c < 0 : a < b;
    });

    // Runs by exact folder text: folders that differ only in case sort
    // together and still head separate runs.
    for (std::size_t start = 0; start < kept.size();) {
        // A reference into the catalogue, which this loop does not change; growing libraryRows
        // leaves it valid.
        const std::string& folder = library.entries[static_cast<std::size_t>(kept[start])].category;
        std::size_t end = start + 1;
        while (end < kept.size() &&
               library.entries[static_cast<std::size_t>(kept[end])].category == folder) {
            ++end;
        }
        // The count covers the packages that passed the search, and it is the same whether the
        // group is folded or not.
        libraryRows.push_back(
            LibraryRow{1, -1, folder, static_cast<int>(end - start), y, kHeaderHeight});
        y += kHeaderHeight;
        // A search shows its matches even in folded groups, without touching collapsedFolders, so
        // the folding returns when the search is cleared.
        if (!q.empty() || collapsedFolders.count(folder) == 0) {
            for (std::size_t k = start; k < end; ++k) {
                libraryRows.push_back(LibraryRow{2, kept[k], {}, 0, y, kPackageHeight});
                y += kPackageHeight;
            }
        }
        start = end;
    }

    // Loose packages keep the controller's order.
    std::vector<int> loose;
    // Rows store the position in loose_packages, so they are valid only for the listing they were
    // built from; the listings number in the key covers that.
    for (std::size_t i = 0; i < controller.loose_packages.size(); ++i) {
        const core::LibraryPackage& p = controller.loose_packages[i];
        if (q.empty() || Lower(p.name).find(q) != std::string::npos ||
            Lower(p.library_folder).find(q) != std::string::npos) {
            loose.push_back(static_cast<int>(i));
        }
    }
    if (!loose.empty()) {
        libraryRows.push_back(
            LibraryRow{3, -1, kOutside, static_cast<int>(loose.size()), y, kHeaderHeight});
        y += kHeaderHeight;
        if (!q.empty() || collapsedFolders.count(kOutside) == 0) {
            for (int i : loose) {
                libraryRows.push_back(LibraryRow{4, i, {}, 0, y, kPackageHeight});
                y += kPackageHeight;
            }
        }
    }
    // With a source open its own row is there, so the empty notice is left out even if the search
    // finds no package.
    if (kept.empty() && loose.empty() && !hasSource) {
        libraryRows.push_back(LibraryRow{6, -1, {}, 0, y, kEmptyHeight});
        y += kEmptyHeight;
    }
    // Leaves 8 units under the last row. A source, one header and two packages make 44 + 26 + 88 =
    // 158, so the content is 166 high.
    libraryContentHeight = y + 8.0f;
}

// Gives the centre of the row as DrawLibrary last recorded it. An entry that has no recorded row,
// for instance because it is scrolled out or its group is folded, gives (-1, -1).
Vector2 AssetEditor::TestLibraryRow(int entry) const {
    for (std::size_t i = 0; i < libraryRowEntries.size() && i < libraryRowRects.size(); ++i) {
        if (libraryRowEntries[i] != entry) continue;
        const Rectangle& r = libraryRowRects[i];
        if (r.width <= 0.0f) break;
        return Vector2{r.x + r.width / 2.0f, r.y + r.height / 2.0f};
    }
    return Vector2{-1.0f, -1.0f};
}

Vector2 AssetEditor::TestPanelTab(const std::string& name) const {
    const Rectangle r = chrome.TabBox(name);
    if (r.width <= 0.0f) return Vector2{-1.0f, -1.0f};
    // The tab box is in layout units, so its centre is multiplied by the layout scale; a box
    // without width counts as "no such tab".
    return Vector2{(r.x + r.width / 2.0f) * layoutScale, (r.y + r.height / 2.0f) * layoutScale};
}

// ---------------------------------------------------------------------------
// Library panel

void AssetEditor::DrawLibrary(const UI& ui, Rectangle area) {
    const float x = area.x, y = area.y, w = area.width, h = area.height;
    tk::SearchField(ui, HashId("biblioteca-busca", ui.idScope), librarySearch, x + 8.0f, y + 8.0f,
                    w - 16.0f, 24.0f, "Buscar por nome, id ou pasta");
    const int outstanding = controller.Outstanding();
    const bool bulk = controller.background_loading && outstanding > 0;
    // The list starts 40 below the panel's top, and 70 below while a bulk load shows its label and
    // bar.
    float top = y + 40.0f;
    if (bulk) {
        const LoadingHeader header =
            LibraryLoadingHeader(outstanding, controller.load_peak, library.listFromIndex);
        ui.Label(header.label, x + 12.0f, y + 40.0f, w - 24.0f, 18.0f, 12.0f, tk::TextSecondary);
        tk::Progress(ui, x + 12.0f, y + 60.0f, w - 24.0f, 4.0f, header.fraction);
        top = y + 70.0f;
    }
    // Runs after the search field, so text typed in this frame already filters the rows drawn in
    // it.
    RebuildLibraryRows();

    // In a panel shorter than its header the view height would be negative; 0 simply draws no
    // rows.
    const float viewH = std::max(0.0f, y + h - top);
    tk::ScrollState& state = scroll[0];
    UI inner = tk::BeginScroll(ui, state, x, top, w, viewH);
    tk::NoteControl(ui, "lista:", "biblioteca", x, top, w, viewH, true);
    const float offset = state.scrollTop;
    const float rowW = w - 6.0f;
    // The picture size in pixels: at scale 1.5 the 48 by 36 box asks for 72 by 54. Prefetching and
    // drawing must use the same pair, or the pictures fetched ahead would have other keys than
    // those drawn.
    const int scaleW = static_cast<int>(std::lround(48.0f * ui.scale));
    const int scaleH = static_cast<int>(std::lround(36.0f * ui.scale));
    const bool compiling = session.Busy() == ImportSession::Stage::Compiling;
    const auto available = [&](int index) {
        const core::SceneAsset& e = library.entries[static_cast<std::size_t>(index)];
        return e.loaded || e.listedOnly;
    };
    // Guards the catalogue access in `available` and in the drawing below, since a row holds an
    // index and not the entry itself.
    const auto validPackage = [&](const LibraryRow& r) {
        return r.kind == 2 && r.index >= 0 &&
               static_cast<std::size_t>(r.index) < library.entries.size();
    };
    const auto prefetch = [&](const LibraryRow& r) {
        if (validPackage(r) && available(r.index)) {
            renderer.thumbnails.Request(ThumbKey(r.index, scaleW, scaleH), true);
        }
    };

    // Finds the first row whose lower edge lies below the scroll offset. At offset 50 the source
    // row, 0 to 44, is passed over and the header, 44 to 70, comes first. It relies on rows in
    // rising order without gaps.
    const auto first =
        std::partition_point(libraryRows.begin(), libraryRows.end(),
                             [&](const LibraryRow& r) { return r.y + r.height <= offset; });
    const std::size_t firstIndex = static_cast<std::size_t>(first - libraryRows.begin());
    // Looks at up to six rows above the view, starting from 0 when there are fewer. Headers among
    // them use up a place, while the pass below the view counts packages only.
    for (std::size_t i = firstIndex >= 6 ? firstIndex - 6 : 0; i < firstIndex; ++i) {
        prefetch(libraryRows[i]);
    }

    std::size_t next = firstIndex;
    bool stopped = false;
    for (; next < libraryRows.size() && !stopped; ++next) {
        // A copy, so the row stays usable whatever the actions below do to libraryRows.
        const LibraryRow row = libraryRows[next];
        // Leaves `next` at the first row below the view, where the prefetch after the loop takes
        // over.
        if (row.y >= offset + viewH) break;
        // The scroll offset is not subtracted here: rows are placed in content coordinates and
        // drawn through `inner`, the UI that BeginScroll returned.
        const float ry = top + row.y;
        switch (row.kind) {
            case 0: {  // the open source
                if (session.sources.empty()) break;
                const bool sel = sourceOpen;
                const std::uint32_t bits = tk::Row(inner, HashId("nova-fonte", ui.idScope), x, ry,
                                                   rowW, kSourceHeight, sel, false);
                tk::NoteControl(inner, "linha:", "Nova fonte", x, ry, rowW, kSourceHeight, true);
                inner.Frame(x + 8.0f, ry + 4.0f, 48.0f, 36.0f, 2.0f, tk::Recessed,
                            tk::ControlBorder);
                inner.Icon(54, x + 32.0f, ry + 22.0f, 20.0f, sel ? tk::Text : tk::Focus);
                inner.Label("Nova fonte", x + 64.0f, ry + 4.0f, rowW - 72.0f, 18.0f, 13.0f,
                            tk::Text, 0, true);
                inner.Label(core::Utf8Of(session.sources.front().filename()), x + 64.0f, ry + 22.0f,
                            rowW - 72.0f, 18.0f, 12.0f, sel ? tk::Text : tk::TextMuted);
                inner.Tip(
                    "A fonte aberta, ainda não compilada: clique para voltar ao formulário dela.",
                    x, ry, rowW, kSourceHeight);
                // The open source, a catalogue package and a loose package exclude each other as
                // the selection, so both indices are cleared.
                if (bits & tk::kRowClicked) {
                    sourceOpen = true;
                    selected = -1;
                    looseSelected = -1;
                    if (SourceIsImage()) formClass = 3;
                    needsFrame = true;
                }
                if (bits & tk::kRowRightClicked) {
                    OpenPopup(Popup::OpenSource, -1, ui.LocalMouse(),
                              {Item(ShowItem, "Mostrar a fonte"),
                               Item(CancelRead, "Cancelar a leitura", "Esc", Enabled(CancelRead)),
                               Item(ReleaseSource, "Soltar a fonte")});
                }
                break;
            }
            case 1:
            case 3: {  // folder header, outside header
                const bool outside = row.kind == 3;
                // Packages at the top of the library have an empty category. It is shown as
                // "biblioteca", while row.text stays empty as the folding key.
                const std::string shown =
                    outside ? std::string(kOutside) : (row.text.empty() ? "biblioteca" : row.text);
                // Must follow the same rule as RebuildLibraryRows, or the arrow would disagree
                // with the rows below it.
                const bool expanded =
                    !librarySearch.empty() || collapsedFolders.count(row.text) == 0;
                const bool over = inner.Hover(x, ry, rowW, kHeaderHeight);
                if (over) inner.Box(x, ry, rowW, kHeaderHeight, tk::Raised);
                const float mid = ry + kHeaderHeight / 2.0f;
                inner.Icon(expanded ? 16 : 18, x + 12.0f, mid, 10.0f, tk::TextSecondary);
                inner.Icon(outside ? 124 : (expanded ? 10 : 9), x + 30.0f, mid, 14.0f,
                           tk::TextSecondary);
                inner.Label(shown, x + 42.0f, ry, w - 96.0f, kHeaderHeight, 13.0f, tk::Text, 0,
                            true);
                inner.Label(std::to_string(row.count), x, ry, w - 14.0f, kHeaderHeight, 12.0f,
                            tk::TextMuted, 2);
                inner.Tip(expanded ? "Recolher o grupo" : "Mostrar o grupo", x, ry, rowW,
                          kHeaderHeight);
                tk::NoteControl(inner, "pasta:", shown, x, ry, rowW, kHeaderHeight, true);
                if (over && inner.LeftPressed()) {
                    // A toggle: erase returns 0 when the folder was not folded, and then it is
                    // added. The row list stays as it is for the rest of this frame; the next
                    // rebuild sees the new key.
                    if (collapsedFolders.erase(row.text) == 0) collapsedFolders.insert(row.text);
                    if (inner.shared) {
                        inner.shared->pointerTaken = true;
                        inner.shared->router.activity = true;
                    }
                    needsFrame = true;
                }
                break;
            }
            case 2: {  // a package of the catalogue
                if (!validPackage(row)) break;
                const int index = row.index;
                const core::SceneAsset& e = library.entries[static_cast<std::size_t>(index)];
                const fs::path folder = e.manifestPath.parent_path();
                // An open source takes precedence, so a package index still held in `selected` is
                // not highlighted meanwhile.
                const bool sel = !sourceOpen && index == selected;
                // A negative time means that no removal is armed, so the stored path counts only
                // when the time is 0 or more.
                const bool armed =
                    controller.removal_armed_at >= 0.0 && controller.removal_armed_path == folder;
                // An armed row keeps its hovered look when the pointer leaves, so the button
                // waiting for the second click stays in sight.
                const bool hovered = inner.Hover(x, ry, rowW, kPackageHeight) || armed;
                const std::uint32_t bits = tk::Row(inner, Seeded(ui, e.id, "pacote"), x, ry, rowW,
                                                   kPackageHeight, sel, false);
                // The rectangle and the entry go in together, because TestLibraryRow pairs the two
                // lists by position.
                libraryRowRects.push_back(inner.R(x, ry, rowW, kPackageHeight));
                libraryRowEntries.push_back(index);
                tk::NoteControl(inner, "linha:", e.id, x, ry, rowW, kPackageHeight, true);
                const bool avail = available(index);
                const bool tree = e.kind == 1 || e.treeIndex >= 0;
                // Stays -1 for an entry that is neither loaded nor listed; the slot test below
                // then leads to the placeholder.
                int slot = -1;
                if (avail)
                    slot = renderer.thumbnails.Request(ThumbKey(index, scaleW, scaleH), false);
                const Texture picture = renderer.ThumbnailTexture(slot);
                // While there is no picture yet, an icon holds its place: a tree or a general
                // model for an available package, and one in the error colour otherwise.
                if (slot >= 0 && picture.id != 0) {
                    inner.Image(picture,
                                Rectangle{0.0f, 0.0f, static_cast<float>(picture.width),
                                          static_cast<float>(picture.height)},
                                x + 8.0f, ry + 4.0f, 48.0f, 36.0f, Color{255, 255, 255, 255});
                } else {
                    inner.Frame(x + 8.0f, ry + 4.0f, 48.0f, 36.0f, 2.0f, tk::Recessed,
                                tk::ControlBorder);
                    if (avail) {
                        inner.Icon(tree ? 118 : 61, x + 32.0f, ry + 22.0f, 16.0f, tk::TextMuted);
                    } else {
                        inner.Icon(91, x + 32.0f, ry + 22.0f, 16.0f, tk::Error);
                    }
                }
                const bool compiled = [&] {
                    const std::string model = e.manifest.Text("modelo", "");
                    const std::string ext = ".qrnasset";
                    // Tests for the ending ".qrnasset". The length check comes first because the
                    // subtraction is unsigned and would wrap for a shorter name. For
                    // "casa.qrnasset" it compares from position 13 - 9 = 4.
                    return model.size() >= ext.size() &&
                           model.compare(model.size() - ext.size(), ext.size(), ext) == 0;
                }();
                // The first match wins: an unavailable package is called that even if compiled,
                // and a compiled tree reads "compilado".
                const char* kindWord = !avail        ? "indisponível"
                                       : compiled    ? "compilado"
                                       : tree        ? "árvore"
                                       : e.character ? "personagem"
                                                     : "glb";
                // Width left for the two text lines beside the picture. With w = 300 a hovered row
                // has 294 - 64 - 44 = 186, leaving space for the trash button. Otherwise a word 50
                // wide leaves 286 - 50 - 8 - 64 = 164.
                const float room = hovered
                                       ? rowW - 64.0f - 44.0f
                                       : (w - 14.0f) - inner.Width(kindWord, 12.0f) - 8.0f - 64.0f;
                inner.Label(e.name, x + 64.0f, ry + 4.0f, std::max(0.0f, room), 18.0f, 13.0f,
                            e.loaded || e.listedOnly || sel ? tk::Text : tk::TextMuted);
                inner.Label(e.id + " · " + e.manifest.Text("classe", "objeto"), x + 64.0f,
                            ry + 22.0f, std::max(0.0f, room), 18.0f, 12.0f,
                            sel ? tk::Text : tk::TextMuted);
                bool trashOver = false;
                if (!hovered) {
                    const Color colour = sel        ? tk::Text
                                         : !avail   ? tk::Error
                                         : compiled ? tk::Success
                                                    : tk::TextMuted;
                    inner.Label(kindWord, x, ry + 4.0f, w - 14.0f, 18.0f, 12.0f, colour, 2);
                } else {
                    const Trash trash = TrashButton(inner, x + w, ry, kPackageHeight, armed,
                                                    "Apagar (vai para a Lixeira) · Delete", folder);
                    trashOver = trash.over;
                    if (trash.clicked) {
                        // The folder is removed only when ConfirmRemoval returns true; until then
                        // a click on the button deletes nothing here.
                        if (ConfirmRemoval(folder, "o pacote " + controller.PackageLabel(index))) {
                            RemovePackageFolder(folder);
                            // After a removal the row indices may no longer fit the lists, so
                            // `stopped` ends the loop and also skips the prefetch. The break alone
                            // would leave only the switch.
                            stopped = true;
                            break;
                        }
                    }
                }
                // A click on the trash button also lies within the row, so it must not select the
                // package as well.
                if ((bits & tk::kRowClicked) && !trashOver) {
                    Select(index);
                    userChose = true;
                }
                if (bits & tk::kRowRightClicked) {
                    OpenPopup(Popup::LibraryPackage, index, ui.LocalMouse(),
                              {Item(ShowItem, "Mostrar no palco"),
                               Item(CopyText, "Copiar o id (" + e.id + ")"), MenuSeparator(),
                               RemovalItem("Apagar (vai para a Lixeira)…", armed, compiling)});
                    popup.copy = e.id;
                }
                break;
            }
            case 4: {  // a package folder outside the catalogue
                if (row.index < 0 ||
                    static_cast<std::size_t>(row.index) >= controller.loose_packages.size()) {
                    break;
                }
                // A copy, because removing the folder may change loose_packages while `p` is still
                // in use.
                const core::LibraryPackage p =
                    controller.loose_packages[static_cast<std::size_t>(row.index)];
                const bool sel = !sourceOpen && row.index == looseSelected;
                const bool armed =
                    controller.removal_armed_at >= 0.0 && controller.removal_armed_path == p.folder;
                const bool hovered = inner.Hover(x, ry, rowW, kPackageHeight) || armed;
                const std::uint32_t bits =
                    tk::Row(inner, Seeded(ui, core::Utf8Of(p.folder), "solto"), x, ry, rowW,
                            kPackageHeight, sel, false);
                tk::NoteControl(inner, "solto:", p.name, x, ry, rowW, kPackageHeight, true);
                inner.Frame(x + 8.0f, ry + 4.0f, 48.0f, 36.0f, 2.0f, tk::Recessed,
                            tk::ControlBorder);
                // A manifest this user may not read tells nothing about the
                // package, which may be whole: it is not offered for deletion.
                const bool unread = !p.manifest_refusal.empty();
                // A manifest that could not be read is marked as a warning, a defective one as an
                // error.
                const Color warning = unread ? tk::Warning : tk::Error;
                if (p.has_manifest) {
                    inner.Icon(p.kind == "textura" ? 14 : 123, x + 32.0f, ry + 22.0f, 16.0f,
                               tk::TextMuted);
                } else {
                    inner.Icon(91, x + 32.0f, ry + 22.0f, 16.0f, warning);
                }
                // The refusal is tested first, since a package with an unread manifest would
                // otherwise be called defective. A readable manifest without "tipo" gives the
                // plain word "pacote".
                const std::string badge = unread            ? "não lido"
                                          : !p.has_manifest ? "com defeito"
                                                            : (p.kind.empty() ? "pacote" : p.kind);
                const float room = hovered ? rowW - 64.0f - 44.0f
                                           : (w - 14.0f) - inner.Width(badge, 12.0f) - 8.0f - 64.0f;
                inner.Label(p.name, x + 64.0f, ry + 4.0f, std::max(0.0f, room), 18.0f, 13.0f,
                            tk::Text);
                inner.Label(p.library_folder.empty() ? "biblioteca" : p.library_folder, x + 64.0f,
                            ry + 22.0f, std::max(0.0f, room), 18.0f, 12.0f,
                            sel ? tk::Text : tk::TextMuted);
                bool trashOver = false;
                // An unread package keeps its badge even under the pointer and so gets no trash
                // button; its menu leaves out the removal entry for the same reason.
                if (!hovered || unread) {
                    const Color colour = sel ? tk::Text : p.has_manifest ? tk::TextMuted : warning;
                    inner.Label(badge, x, ry + 4.0f, w - 14.0f, 18.0f, 12.0f, colour, 2);
                } else {
                    const Trash trash =
                        TrashButton(inner, x + w, ry, kPackageHeight, armed,
                                    "Apagar (vai para a Lixeira) · Delete", p.folder);
                    trashOver = trash.over;
                    if (trash.clicked) {
                        if (ConfirmRemoval(p.folder, "o pacote " + p.name)) {
                            RemovePackageFolder(p.folder);
                            stopped = true;
                            break;
                        }
                    }
                }
                if ((bits & tk::kRowClicked) && !trashOver) {
                    looseSelected = row.index;
                    selected = -1;
                    // Choosing another row withdraws a pending removal, so a later click cannot
                    // confirm one that was armed earlier.
                    controller.Disarm();
                    sourceOpen = false;
                    userChose = true;
                    needsFrame = true;
                }
                if (bits & tk::kRowRightClicked) {
                    std::vector<MenuItem> items = {Item(ShowItem, "Mostrar em Propriedades"),
                                                   Item(CopyText, "Copiar o caminho")};
                    if (!unread) {
                        items.push_back(MenuSeparator());
                        items.push_back(
                            RemovalItem("Apagar (vai para a Lixeira)…", armed, compiling));
                    }
                    OpenPopup(Popup::LoosePackage, row.index, ui.LocalMouse(), std::move(items));
                    popup.copy = core::Utf8Of(p.folder);
                }
                break;
            }
            case 6: {  // nothing to list
                std::string first;
                // A search without matches names the search text. Without a search, the wording
                // depends on whether a bulk load is still bringing packages in.
                if (!librarySearch.empty()) {
                    first = "Nada encontrado para \"" + librarySearch + "\".";
                } else {
                    first = bulk ? "Os pacotes estão chegando…" : "Nenhum pacote na biblioteca.";
                }
                inner.Label(first, x + 12.0f, ry + 8.0f, w - 30.0f, 20.0f, 13.0f,
                            tk::TextSecondary);
                if (librarySearch.empty()) {
                    inner.Label("Arraste um modelo sobre a janela.", x + 12.0f, ry + 30.0f,
                                w - 30.0f, 18.0f, 12.0f, tk::TextMuted);
                }
                break;
            }
            default:
                break;
        }
    }
    if (!stopped) {
        int ahead = 0;
        // Asks ahead for the next six packages below the view; headers and loose rows are passed
        // over without being counted.
        for (std::size_t i = next; i < libraryRows.size() && ahead < 6; ++i) {
            if (libraryRows[i].kind != 2) continue;
            ++ahead;
            prefetch(libraryRows[i]);
        }
    }
    // Reached on all paths through the loop, after a removal too, so each BeginScroll has its
    // EndScroll.
    tk::EndScroll(inner, ui, state, x, top, w, viewH, libraryContentHeight);
}

// ---------------------------------------------------------------------------
// Sources panel

void AssetEditor::RefilterSources() {
    // Works like the key of the library rows. The folder is part of it because two folders can
    // hold the same number of files.
    std::string key = std::to_string(controller.source_files.size());
    key += '|';
    key += core::Utf8Of(controller.source_folder);
    key += '|';
    key += sourcesSearch;
    key += '|';
    key += std::to_string(controller.listings);
    if (key == sourceRowsKey) return;
    sourceRowsKey = std::move(key);
    sourceRows.clear();
    const std::string q = Lower(sourcesSearch);
    for (std::size_t i = 0; i < controller.source_files.size(); ++i) {
        // Searches the whole relative path, so a folder name finds all files under it. The rows
        // keep the order of source_files.
        if (q.empty() || Lower(controller.source_files[i].relative).find(q) != std::string::npos) {
            sourceRows.push_back(static_cast<int>(i));
        }
    }
}

void AssetEditor::DrawSources(const UI& ui, Rectangle area) {
    const float x = area.x, y = area.y, w = area.width, h = area.height;
    const bool chosen = !controller.source_folder.empty();
    tk::ButtonStyle style;
    style.icon = 10;
    style.fontSize = 13.0f;
    if (tk::Button(ui, chosen ? "Trocar pasta…" : "Escolher pasta…", x + 8.0f, y + 8.0f, w - 48.0f,
                   24.0f, style,
                   "Escolha uma pasta (como uma \"assets\" na área de trabalho) para ver, importar "
                   "e apagar tudo o que há nela · Ctrl+Shift+O")) {
        Run(ChooseFolder);
    }
    // The refresh button is drawn even without a folder, but disabled, and its tooltip says what
    // to do first.
    if (tk::IconButton(
            ui, 34, x + w - 36.0f, y + 6.0f, 28.0f, 28.0f,
            chosen ? "Atualizar a lista · F5" : "Atualizar · F5 (escolha uma pasta primeiro)",
            false, chosen, 16.0f)) {
        Run(RefreshWorkingFolder);
    }
    if (!chosen) {
        tk::Hint(ui,
                 "Escolha uma pasta com modelos, imagens ou ZIPs: todos aparecem aqui para ver, "
                 "importar e apagar. Arrastar uma pasta sobre a janela também a escolhe.",
                 x + 12.0f, y + 40.0f, w - 24.0f, tk::TextSecondary);
        // No scroll area has been opened yet, so this early return and the one for an empty folder
        // need no EndScroll.
        return;
    }
    const std::string path = core::Utf8Of(controller.source_folder);
    ui.Label(path, x + 12.0f, y + 40.0f, w - 24.0f, 18.0f, 12.0f, tk::TextMuted);
    ui.Tip(path, x + 12.0f, y + 40.0f, w - 24.0f, 18.0f);
    tk::NoteControl(ui, "caminho", x + 12.0f, y + 40.0f, w - 24.0f, 18.0f, true);
    tk::SearchField(ui, HashId("fontes-busca", ui.idScope), sourcesSearch, x + 8.0f, y + 60.0f,
                    w - 16.0f, 24.0f, "Filtrar arquivos");
    float top = y + 92.0f;
    if (controller.source_truncated) {
        // The notice returns the height it used, and the list moves down by that plus a gap of 8.
        top += tk::Notice(ui, tk::Tone::Warning,
                          "A lista parou em " + std::to_string(controller.source_files.size()) +
                              " arquivos.",
                          x + 8.0f, top, w - 16.0f) +
               8.0f;
    }
    RefilterSources();
    // Tests the unfiltered files: this message is about the folder, not about a filter that
    // matches nothing.
    if (controller.source_files.empty()) {
        ui.Label("Nada importável nesta pasta.", x + 12.0f, top, w - 24.0f, 20.0f, 13.0f,
                 tk::TextSecondary);
        return;
    }
    const float viewH = std::max(0.0f, y + h - top);
    tk::ScrollState& state = scroll[1];
    UI inner = tk::BeginScroll(ui, state, x, top, w, viewH);
    tk::NoteControl(ui, "lista:", "fontes", x, top, w, viewH, true);
    const int count = static_cast<int>(sourceRows.size());
    // All rows here are 40 high, so the visible range comes from the scroll offset directly,
    // without the search the library needs. `lastRow` is included in the loop.
    const auto [firstRow, lastRow] = tk::VisibleRows(state.scrollTop, viewH, kFileRowHeight, count);
    const bool compiling = session.Busy() == ImportSession::Stage::Compiling;
    const float rowW = w - 6.0f;
    for (int i = firstRow; i <= lastRow; ++i) {
        const int f = sourceRows[static_cast<std::size_t>(i)];
        if (f < 0 || static_cast<std::size_t>(f) >= controller.source_files.size()) continue;
        // A copy, since opening or removing a file may change source_files while its path and name
        // are still needed below.
        const core::SourceFile file = controller.source_files[static_cast<std::size_t>(f)];
        const float ry = top + kFileRowHeight * static_cast<float>(i);
        // `current` marks the file last chosen in this list; it is drawn as selected only while a
        // source is open.
        const bool current = f == folderFile;
        const bool sel = current && sourceOpen;
        const bool armed =
            controller.removal_armed_at >= 0.0 && controller.removal_armed_path == file.path;
        const bool hovered = inner.Hover(x, ry, rowW, kFileRowHeight) || armed;
        const std::uint32_t bits = tk::Row(inner, Seeded(ui, file.relative, "arquivo"), x, ry, rowW,
                                           kFileRowHeight, sel, current);
        tk::NoteControl(inner, "arquivo:", file.relative, x, ry, rowW, kFileRowHeight, true);
        // Images and ZIPs have icons of their own; the model formats, kinds 1 to 4, share one.
        const int icon = file.kind == 5 ? 14 : (file.kind == 6 ? 124 : 61);
        inner.Icon(icon, x + 20.0f, ry + 20.0f, 16.0f, sel ? tk::Text : tk::TextSecondary);
        // Hovering gives up 36 units on the right for the trash button instead of 8. With w = 300
        // the text is 222 wide when hovered and 250 otherwise.
        const float textW = rowW - 36.0f - (hovered ? 36.0f : 8.0f);
        inner.Label(LastComponent(file.relative), x + 36.0f, ry + 3.0f, textW, 18.0f, 13.0f,
                    tk::Text);
        const std::string sub = FolderPart(file.relative);
        // A file at the top of the folder has no folder part, and its separator is dropped with
        // it, so the line starts with the kind.
        const std::string detail = (sub.empty() ? std::string() : sub + " · ") +
                                   core::SourceKindName(static_cast<core::SourceKind>(file.kind)) +
                                   " · " + FileSizeText(file.size);
        inner.Label(detail, x + 36.0f, ry + 20.0f, textW, 18.0f, 12.0f,
                    sel ? tk::Text : tk::TextMuted);
        bool trashOver = false;
        if (hovered) {
            const Trash trash =
                TrashButton(inner, x + w, ry, kFileRowHeight, armed,
                            "Apagar o arquivo (vai para a Lixeira) · Delete", file.path);
            trashOver = trash.over;
            if (trash.clicked) {
                if (ConfirmRemoval(file.path, "\"" + file.relative + "\"")) {
                    RemoveFolderFile(f);
                    // Ends the row loop itself, unlike the breaks inside the library's switch: `f`
                    // and the remaining indices may no longer fit the list. EndScroll still runs.
                    break;
                }
            }
        }
        if ((bits & tk::kRowClicked) && !trashOver) OpenFolderFile(f);
        if (bits & tk::kRowRightClicked) {
            OpenPopup(Popup::FolderFile, f, ui.LocalMouse(),
                      {Item(OpenAsSource, "Abrir como fonte"), Item(CopyText, "Copiar o caminho"),
                       MenuSeparator(),
                       RemovalItem("Apagar o arquivo (vai para a Lixeira)…", armed, compiling)});
            popup.copy = core::Utf8Of(file.path);
        }
    }
    // The height comes from the filtered count: 25 files give 1000 + 8 = 1008.
    tk::EndScroll(inner, ui, state, x, top, w, viewH, kFileRowHeight * count + 8.0f);
}

}  // namespace quorin::editor
