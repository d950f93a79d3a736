#pragma once
// The theme palette every user interface of the system draws with: 26 opaque
// colours, plus the kit's own hovered-border colour.

#include "core/foundation/math_types.h"

namespace quorin::editor::tk {

inline const Color Canvas{16, 16, 20, 255};
inline const Color TitleBg{20, 20, 20, 255};
inline const Color Recessed{27, 27, 27, 255};
inline const Color PanelBg{34, 34, 34, 255};
inline const Color Raised{47, 47, 47, 255};
inline const Color HoverBg{61, 61, 61, 255};
inline const Color PressedBg{73, 73, 73, 255};
inline const Color Seam{22, 22, 22, 255};
inline const Color ControlBorder{69, 69, 69, 255};
inline const Color Text{245, 245, 245, 255};
inline const Color TextSecondary{192, 192, 192, 255};
inline const Color TextMuted{148, 148, 148, 255};
inline const Color TextDisabled{111, 111, 111, 255};
inline const Color Accent{0, 120, 215, 255};
inline const Color Primary{0, 103, 184, 255};
inline const Color PrimaryHover{0, 112, 200, 255};
inline const Color PrimaryPressed{0, 95, 168, 255};
inline const Color LauncherAccent{31, 184, 241, 255};
inline const Color LauncherAccentText{16, 16, 20, 255};
inline const Color Focus{56, 189, 248, 255};
inline const Color Success{88, 179, 104, 255};
inline const Color Warning{230, 184, 92, 255};
inline const Color Error{228, 93, 93, 255};
inline const Color AxisX{232, 87, 79, 255};
inline const Color AxisY{108, 191, 74, 255};
inline const Color AxisZ{63, 143, 232, 255};

// Border of a hovered check box, toggle or text box; taken from TextDisabled
// after the palette, so it follows that colour.
inline const Color HoverBorder = TextDisabled;

}  // namespace quorin::editor::tk
