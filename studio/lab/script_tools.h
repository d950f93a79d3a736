#pragma once
// What the editor shows of an asset's behaviour: the profile's parameters with
// the asset's own values where its manifest sets them. Plain values owned by
// the caller.

#include <string>
#include <vector>

namespace quorin::core {
struct AssetBehaviour;
struct Manifest;
}  // namespace quorin::core

namespace quorin::editor {

struct BehaviourField {
    std::string name;
    std::string value;          // the manifest's value when it has the key, else the default
    bool fromManifest = false;  // the manifest has the key
};

struct BehaviourView {
    bool keyGiven = false;  // the behaviour key is not empty
    bool found = false;     // a profile was given
    std::string key;
    std::string title;  // the profile's label, else its name; empty without a profile
    std::vector<BehaviourField> fields;
};

// The read-only view of a behaviour for the inspector; `behaviour` may be null
// (the key names no known profile).
BehaviourView DescribeBehaviour(const core::AssetBehaviour* behaviour, const std::string& key,
                                const core::Manifest& manifest);

// The most of the console file the editor reads: its last bytes, from the
// start of a whole line. The runtime writes it, so it can be any size.
inline constexpr std::size_t ConsoleReadLimit = 4u * 1024u * 1024u;

}  // namespace quorin::editor
