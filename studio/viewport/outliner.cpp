// The hierarchy panel's rows, search and reveal, and the operations on the
// tree as a whole.

#include "studio/viewport/outliner.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "asset_pipeline/asset_library.h"
#include "core/world/world.h"
#include "studio/documents/search_key.h"
#include "studio/map_editor.h"

namespace quorin::editor {

// Three passes in a fixed order: the id index, the parent links, which need Find and so the index,
// then the search filter. The per-position lists end up as long as the scene's object list, which
// lets WalkOutlinerTree index them by position without a check.
void OutlinerTree::Build(const core::Scene& scene, bool searchActive,
                         const std::function<bool(const core::SceneObject&)>& isMatch) {
    const auto& objects = scene.objects;
    const int n = static_cast<int>(objects.size());
    // Ids are handed out in sequence, so a flat table by id is usually small;
    // a map stands in when they are sparse. The lists keep their storage
    // from frame to frame.
    int highest = 0;
    bool positive = true;
    for (const core::SceneObject& o : objects) {
        highest = std::max(highest, o.id);
        positive = positive && o.id > 0;
    }
    position.clear();
    positionById.clear();
    // With 10 objects the limit is 4 * 10 + 1024 = 1064: a highest id of 1064 still gets the
    // table, 1065 the map. An empty scene gets a one-entry table, where Find answers -1.
    if (positive && static_cast<long long>(highest) <= 4LL * n + 1024) {
        positionById.assign(static_cast<std::size_t>(highest) + 1, 0);
        // Going backwards lets the first of several objects with the same id write last and win,
        // as try_emplace does in the map. The + 1 keeps 0 free for "no object".
        for (int i = n - 1; i >= 0; --i) {
            positionById[static_cast<std::size_t>(objects[static_cast<std::size_t>(i)].id)] = i + 1;
        }
    } else {
        position.reserve(objects.size());
        for (int i = 0; i < n; ++i) {
            position.try_emplace(objects[static_cast<std::size_t>(i)].id, i);
        }
    }
    if (children.size() > objects.size()) children.resize(objects.size());
    for (std::vector<int>& kids : children) kids.clear();
    children.resize(objects.size());
    roots.clear();
    parentOf.assign(objects.size(), -1);
    for (int i = 0; i < n; ++i) {
        const int parent = objects[static_cast<std::size_t>(i)].parent;
        // A parent id that is 0 or not in the scene leaves the object among the roots, so it can
        // still get a row.
        const int p = parent != 0 ? Find(parent) : -1;
        if (p >= 0) {
            children[static_cast<std::size_t>(p)].push_back(i);
            parentOf[static_cast<std::size_t>(i)] = p;
        } else {
            roots.push_back(i);
        }
    }
    searching = searchActive;
    matches = 0;
    if (!searchActive) {
        matched.assign(objects.size(), 1);
        shown.assign(objects.size(), 1);
        matches = n;
        return;
    }
    matched.assign(objects.size(), 0);
    shown.assign(objects.size(), 0);
    for (int i = 0; i < n; ++i) {
        if (!isMatch(objects[static_cast<std::size_t>(i)])) continue;
        matched[static_cast<std::size_t>(i)] = 1;
        ++matches;
        shown[static_cast<std::size_t>(i)] = 1;
        int at = parentOf[static_cast<std::size_t>(i)];
        // A match's ancestors must be shown too, or the walk from the roots would stop before
        // reaching it. Eight steps lead from the deepest listed level to its root, and the bound
        // also ends the climb when parents form a loop.
        for (int up = 0; up < kOutlinerDeepest && at >= 0; ++up) {
            shown[static_cast<std::size_t>(at)] = 1;
            at = parentOf[static_cast<std::size_t>(at)];
        }
    }
}

int OutlinerTree::Find(int id) const {
    if (!positionById.empty()) {
        return id > 0 && static_cast<std::size_t>(id) < positionById.size()
                   ? positionById[static_cast<std::size_t>(id)] - 1
                   : -1;
    }
    const auto it = position.find(id);
    return it == position.end() ? -1 : it->second;
}

// Uses a stack instead of recursion: with roots A and B and a child C under A, B and A are pushed,
// A is popped and pushes C, and the rows come out as A, C, B. The tree must be built from this
// same scene, since its positions index the object list.
void WalkOutlinerTree(const core::Scene& scene, const OutlinerTree& tree,
                      const std::set<int>& collapsed, std::vector<OutlinerRow>& rows) {
    rows.clear();
    const std::size_t most = scene.objects.size();
    std::vector<OutlinerRow> stack;
    for (auto it = tree.roots.rbegin(); it != tree.roots.rend(); ++it) {
        if (tree.shown[static_cast<std::size_t>(*it)]) stack.push_back({*it, 0});
    }
    while (!stack.empty() && rows.size() < most) {
        const OutlinerRow row = stack.back();
        stack.pop_back();
        rows.push_back(row);
        const auto& kids = tree.children[static_cast<std::size_t>(row.position)];
        if (row.depth > kOutlinerDeepest - 1 || kids.empty()) continue;
        const int id = scene.objects[static_cast<std::size_t>(row.position)].id;
        // A search looks past the collapsed set without changing it here, so folded groups can
        // return once the search text is cleared.
        if (!tree.searching && collapsed.count(id) != 0) continue;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            if (tree.shown[static_cast<std::size_t>(*it)]) stack.push_back({*it, row.depth + 1});
        }
    }
}

std::string OutlinerLabel(const core::SceneObject& object,
                          const std::function<const std::string*(const std::string&)>& assetName) {
    if (!object.name.empty()) return object.name;
    if (assetName) {
        if (const std::string* name = assetName(object.asset)) return *name;
    }
    return object.asset;
}

bool OutlinerMatches(const std::string& key, const core::SceneObject& object,
                     const std::string& label) {
    if (key.empty()) return true;
    // The whole key has to equal the number: "#1" does not find object 12 this way, though the
    // text tests below may still match it.
    if (key[0] == '#' && key == "#" + std::to_string(object.id)) return true;
    if (SearchKey(label).find(key) != std::string::npos) return true;
    return SearchKey(object.asset).find(key) != std::string::npos;
}

// ---- The editor's side. ----

namespace {

// The returned function keeps a reference to the library and hands out pointers to its names, so
// it is for use at once, not for storing. Without a runtime it is empty, which the callers test
// before calling it.
std::function<const std::string*(const std::string&)> AssetNames(const EditorContext& ctx) {
    if (ctx.world.runtime == nullptr) return {};
    const core::AssetLibrary& library = ctx.Assets();
    return [&library](const std::string& id) -> const std::string* {
        const core::SceneAsset* asset = library.Find(id);
        return asset != nullptr && !asset->name.empty() ? &asset->name : nullptr;
    };
}

}  // namespace

std::string MapEditor::OutlinerLabelOf(const EditorContext& ctx,
                                       const core::SceneObject& object) const {
    return OutlinerLabel(object, AssetNames(ctx));
}

bool MapEditor::MatchesSearch(const EditorContext& ctx, const core::SceneObject& object) const {
    if (outliner.search.empty()) return true;
    return OutlinerMatches(SearchKey(outliner.search), object, OutlinerLabelOf(ctx, object));
}

void MapEditor::SetAllCollapsed(const core::Scene& scene, bool collapse) {
    outliner.collapsed.clear();
    if (!collapse) return;
    for (const core::SceneObject& object : scene.objects) {
        if (object.parent != 0) outliner.collapsed.insert(object.parent);
    }
}

void MapEditor::SelectSearchResults(EditorContext& ctx) {
    const std::string search = outliner.search;
    if (search.empty()) return;
    FinishStroke(ctx);
    Cancel();
    environmentMode = physicsMode = terrainMode = charactersMode = false;
    const std::string key = SearchKey(search);
    const auto names = AssetNames(ctx);
    selection.ids.clear();
    // Goes through the scene rather than the listed rows, so matches below the deepest listed
    // level are selected as well.
    for (const core::SceneObject& o : ctx.document.scene.objects) {
        if (o.id == 0 || !OutlinerMatches(key, o, OutlinerLabel(o, names))) continue;
        // A repeated id moves to the end: the last match is the active one.
        std::erase(selection.ids, o.id);
        selection.ids.push_back(o.id);
    }
    const std::size_t n = selection.ids.size();
    if (n == 0) {
        status = "Nada encontrado para \"" + search + "\".";
    } else {
        status = std::to_string(n) + (n == 1 ? " objeto encontrado e selecionado."
                                             : " objetos encontrados e selecionados.");
    }
}

Rectangle MapEditor::OutlinerListArea() const {
    Rectangle area = PanelArea("hierarquia");
    area.y += kOutlinerHeader;
    area.height -= kOutlinerHeader;
    return area;
}

UI MapEditor::OutlinerUI(const UI& ui) const {
    UI copy = ui;
    const Rectangle r = PanelArea("hierarquia");
    const float k = ui.scale;
    // Moves the origin to the list's top left corner less the scroll, in whole pixels. Base and
    // scroll are rounded apart: a scroll of 10 at scale 1.25 is 12.5 and shifts the rows by 13
    // pixels wherever the panel stands.
    copy.offset.x = std::round(r.x * k + ui.offset.x);
    copy.offset.y =
        std::round(ui.offset.y + k * (r.y + kOutlinerHeader)) - std::round(outliner.scroll * k);
    copy.clipping = true;
    // Taken from the unscrolled `ui`, so the clip stays in place while the rows move under it.
    copy.clip = ui.R(r.x, r.y + kOutlinerHeader, r.width, r.height - kOutlinerHeader);
    return copy;
}

void MapEditor::BuildOutlinerRows(const EditorContext& ctx, float visibleHeight, bool terrainRow) {
    BuildOutlinerRows(ctx.document.scene, AssetNames(ctx), visibleHeight, terrainRow);
}

void MapEditor::BuildOutlinerRows(
    const core::Scene& scene, const std::function<const std::string*(const std::string&)>& names,
    float visibleHeight, bool terrainRow) {
    // The filter comes first, then the reveal, which may open groups, then the walk, and last the
    // scroll, which needs the row's final place.
    const bool searching = !outliner.search.empty();
    const std::string key = searching ? SearchKey(outliner.search) : std::string();
    // "#12" names an id: read it once instead of writing every id out.
    long long wantedId = -1;
    // Takes what std::to_string could write: "#7" and "#0" pass, "#07" does not. Ten digits at
    // most fit a long long, so std::stoll cannot overflow.
    if (key.size() >= 2 && key.size() <= 11 && key[0] == '#' &&
        (key[1] != '0' || key.size() == 2) &&
        std::all_of(key.begin() + 1, key.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        wantedId = std::stoll(key.substr(1));
    }
    // Few assets serve many objects: each asset is folded once per build, its
    // id and the label an unnamed object shows with it.
    struct AssetMatch {
        bool id = false, label = false;
    };
    std::unordered_map<std::string, AssetMatch> assetMatches;
    // Gives the answer OutlinerMatches would give, from the cached asset results. An object with
    // its own name is not found by its asset's library name, since its label does not show it.
    outlinerTree.Build(scene, searching, [&](const core::SceneObject& o) {
        if (o.id == wantedId) return true;
        auto found = assetMatches.find(o.asset);
        if (found == assetMatches.end()) {
            AssetMatch m;
            m.id = SearchKey(o.asset).find(key) != std::string::npos;
            const std::string* name = names ? names(o.asset) : nullptr;
            m.label = name != nullptr ? SearchKey(*name).find(key) != std::string::npos : m.id;
            found = assetMatches.emplace(o.asset, m).first;
        }
        if (found->second.id) return true;
        if (o.name.empty()) return found->second.label;
        return SearchKey(o.name).find(key) != std::string::npos;
    });
    // Reveal the active object: open its ancestors before the walk.
    const int active = selection.ids.empty() ? 0 : selection.ids.back();
    // Runs once per change of the active object; otherwise the person could not collapse its group
    // or scroll away from it. Setting revealedId to 0 asks for it again, setting it to the id
    // suppresses it.
    const bool reveal = active != 0 && active != outliner.revealedId;
    if (reveal) {
        int at = outlinerTree.Find(active);
        for (int up = 0; up < kOutlinerDeepest + 1 && at >= 0; ++up) {
            const int parent = scene.objects[static_cast<std::size_t>(at)].parent;
            if (parent == 0) break;
            outliner.collapsed.erase(parent);
            at = outlinerTree.Find(parent);
        }
    }
    WalkOutlinerTree(scene, outlinerTree, outliner.collapsed, outlinerRows);
    outliner.rowIds.clear();
    outliner.rowIds.reserve(outlinerRows.size());
    for (const OutlinerRow& row : outlinerRows) {
        outliner.rowIds.push_back(scene.objects[static_cast<std::size_t>(row.position)].id);
    }
    if (!reveal) return;
    outliner.revealedId = active;
    const auto it = std::find(outliner.rowIds.begin(), outliner.rowIds.end(), active);
    if (it == outliner.rowIds.end()) return;
    const float top = kOutlinerRowHeight * static_cast<float>(it - outliner.rowIds.begin()) +
                      (terrainRow ? kOutlinerRowHeight : 0.0f);
    if (top < outliner.scroll) {
        outliner.scroll = std::max(top - 8.0f, 0.0f);
    } else if (top + kOutlinerRowHeight > outliner.scroll + visibleHeight) {
        // With 200 units visible and no scroll, a row at 240 gives 240 + 24 + 8 - 200 = 72, which
        // leaves the row whole with 8 units under it.
        outliner.scroll = top + kOutlinerRowHeight + 8.0f - visibleHeight;
    }
}

}  // namespace quorin::editor
