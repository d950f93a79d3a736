// Dock layout line reader on arbitrary bytes (the settings file is hand
// editable). A refused line must leave the layout exactly as it was; an
// accepted one must write a line that reads back to itself, and the computed
// regions must stay inside their limits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "ui/dock_layout.h"

using quorin::editor::tk::DockLayout;
using quorin::editor::tk::Region;

namespace {

DockLayout Host() {
    DockLayout d;
    d.Add("cena", "Cena", 1, Region::Left, true);
    d.Add("propriedades", "Propriedades", 2, Region::RightTop, true);
    d.Add("camadas", "Camadas", 3, Region::RightBottom, false);
    d.Add("console", "Console", 4, Region::Drawer, true);
    d.Compute(1280, 800);
    return d;
}

std::string Line(const DockLayout& d) {
    std::ostringstream out;
    d.Write(out);
    return out.str();
}

bool Sane(const Rectangle& r) { return r.width >= 0.0f && r.height >= 0.0f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    DockLayout layout = Host();
    const std::string before = Line(layout);
    if (!layout.ReadLine(text)) {
        if (Line(layout) != before) std::abort();
        return 0;
    }
    const std::string saved = Line(layout);
    DockLayout again = Host();
    if (!again.ReadLine(saved) || Line(again) != saved) std::abort();

    for (float width : {200.0f, 800.0f, 1920.0f}) {
        layout.Compute(width, 600.0f);
        for (const Rectangle& r : {layout.leftRect, layout.rightTopRect, layout.rightBottomRect,
                                   layout.drawerRect, layout.viewRect, layout.stripRect})
            if (!Sane(r)) std::abort();
        if (layout.viewRect.width < 40.0f || layout.viewRect.height < 40.0f) std::abort();
        for (int s = 1; s <= 4; ++s) {
            const auto splitter = static_cast<DockLayout::Splitter>(s);
            const Rectangle h = layout.Handle(splitter);
            if (h.width <= 0.0f || h.height <= 0.0f) continue;
            layout.BeginDrag(splitter, {h.x + 1, h.y + 1});
            layout.Drag({h.x - 5000, h.y - 5000});
            layout.Drag({h.x + 5000, h.y + 5000});
            layout.dragSplitter = DockLayout::None;
        }
    }
    return 0;
}
