// The cell file reader of a world folder on arbitrary bytes: it must never
// crash, must explain every refusal, must leave the cell untouched when it
// refuses, and every cell it accepts must write a text that reads back to the
// same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/partition/cell_key.h"
#include "core/partition/world_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorin::core::partition;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const CellKey key{-3, 12};

    CellData cell;
    cell.scene.name = "antes";
    std::string error;
    if (!ParseCell(text, key, cell, error)) {
        if (error.rfind("a celula -3_12 ", 0) != 0) std::abort();
        if (cell.scene.name != "antes" || !(cell.key == CellKey{})) std::abort();
        return 0;
    }
    if (!(cell.key == key)) std::abort();
    const auto& t = cell.scene.terrain;
    if (t.heights.size() != static_cast<std::size_t>(CellSamples) * CellSamples) std::abort();

    const std::string written = CellText(cell);
    CellData back;
    if (!ParseCell(written, key, back, error) || CellText(back) != written) std::abort();
    return 0;
}
