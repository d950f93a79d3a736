#pragma once
// The object panels' shared text (how the inspector shows a number), the
// open flags of the object tools' and the character panel's groups, and the
// character panel's rules on library entries.

#include <cstddef>
#include <string>

namespace quorin::core {
struct SceneAsset;
}

namespace quorin::editor {

// "%.*f" with the given decimals, every "." shown as ","; the sign stays, so
// -0.04 with one decimal reads "-0,0". No grouping of thousands.
std::string Fmt(float value, int decimals);

// The object tools' three groups, all open when the editor starts.
struct ObjectToolsState {
    bool toolsOpen = true;  // "Ferramentas"
    bool snapOpen = true;   // "Encaixe"
    bool placeOpen = true;  // "Colocação"
};

// The character panel's three groups, and when the pending character
// placement was asked for (wall-clock seconds).
struct CharacterGroups {
    bool importOpen = true;    // "Importar"
    bool selectedOpen = true;  // "Personagem selecionado"
    bool libraryOpen = true;   // "Biblioteca de personagens"
    double pendingSince = 0.0;
};

// A library entry usable as a character: it names a rigged model.
bool RiggedEntry(const core::SceneAsset& entry);
// "1 animação", "3 animações".
std::string ClipCountText(std::size_t count);

}  // namespace quorin::editor
