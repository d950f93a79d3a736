#pragma once
// The hierarchy panel's tree: which objects are listed, in which order and at
// which depth, for the current search text and collapsed set.

#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/scene/scene.h"

namespace quorin::editor {

// Rows are 24 layout units tall, indented 14 units per level; the panel's
// header takes 56 units above the list.
constexpr float kOutlinerRowHeight = 24.0f;
constexpr float kOutlinerIndent = 14.0f;
constexpr float kOutlinerHeader = 56.0f;
// Depth 8 is the deepest listed level; a row there never lists children.
constexpr int kOutlinerDeepest = 8;

// The scene grouped by parent, with the search's matches and what they show.
// Positions are indices into the scene's object list.
struct OutlinerTree {
    // id -> position (the first one); empty while the ids are dense enough
    // for `positionById`, which then holds position + 1 per id (0: none).
    std::unordered_map<int, int> position;
    std::vector<int> positionById;
    std::vector<std::vector<int>> children;  // per position, in list order
    std::vector<int> roots;                  // in list order
    std::vector<char> matched, shown;        // per position
    std::vector<int> parentOf;               // per position, -1 for a root
    int matches = 0;
    bool searching = false;

    // Steps one and two of every draw: the index, the children and the filter.
    // `isMatch` is asked only when searching.
    void Build(const core::Scene& scene, bool searchActive,
               const std::function<bool(const core::SceneObject&)>& isMatch);
    // The position of an id, or -1.
    int Find(int id) const;
};

struct OutlinerRow {
    int position = 0;  // in the scene's object list
    int depth = 0;
};

// Depth first, siblings in list order, never more rows than objects; the
// children of a collapsed object are left out unless a search is active.
void WalkOutlinerTree(const core::Scene& scene, const OutlinerTree& tree,
                      const std::set<int>& collapsed, std::vector<OutlinerRow>& rows);

// The name, else the library's name of the asset, else the asset id. The
// asset name function returns null when the library has no such asset.
std::string OutlinerLabel(const core::SceneObject& object,
                          const std::function<const std::string*(const std::string&)>& assetName);

// "#" plus the id, or the folded key within the folded label or asset id.
// The key is SearchKey of the search text, already computed.
bool OutlinerMatches(const std::string& key, const core::SceneObject& object,
                     const std::string& label);

// "Nada selecionado.", the one-object sentence or the count of objects.
std::string OutlinerSelectionMessage(std::size_t count);

}  // namespace quorin::editor
