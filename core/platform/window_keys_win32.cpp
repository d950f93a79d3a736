// Windows reports keys by their keyboard scan codes (with the extended-key
// bit as 0x100), the numbering our key codes were defined by; this is the one
// table between the two.

#include <array>
#include <cstdint>

#include "core/platform/input_device.h"
#include "core/platform/window_win32.h"

namespace quorin::core::platform::win {

namespace {

// Translates Windows scan codes into the program's key codes through a table of 512 slots. The
// pair list is expanded into that table on the first lookup and only read afterwards.
// KeyFromScancode checks the range before it touches the table and returns -1 for a code without a
// pair.
struct ScancodePair {
    std::int16_t scancode;
    std::int16_t key;
};

// The 0x100 bit has to reach the lookup: 0x1C gives 257 but 0x11C gives 335, two keys that share
// the low byte.
constexpr ScancodePair kPairs[] = {
    {0x39, 32},   {0x28, 39},   {0x33, 44},   {0x0C, 45},   {0x34, 46},   {0x35, 47},
    {0x0B, 48},   {0x02, 49},   {0x03, 50},   {0x04, 51},   {0x05, 52},   {0x06, 53},
    {0x07, 54},   {0x08, 55},   {0x09, 56},   {0x0A, 57},   {0x27, 59},   {0x0D, 61},
    {0x1E, 65},   {0x30, 66},   {0x2E, 67},   {0x20, 68},   {0x12, 69},   {0x21, 70},
    {0x22, 71},   {0x23, 72},   {0x17, 73},   {0x24, 74},   {0x25, 75},   {0x26, 76},
    {0x32, 77},   {0x31, 78},   {0x18, 79},   {0x19, 80},   {0x10, 81},   {0x13, 82},
    {0x1F, 83},   {0x14, 84},   {0x16, 85},   {0x2F, 86},   {0x11, 87},   {0x2D, 88},
    {0x15, 89},   {0x2C, 90},   {0x1A, 91},   {0x2B, 92},   {0x1B, 93},   {0x29, 96},
    {0x56, 162},  {0x01, 256},  {0x1C, 257},  {0x0F, 258},  {0x0E, 259},  {0x152, 260},
    {0x153, 261}, {0x14D, 262}, {0x14B, 263}, {0x150, 264}, {0x148, 265}, {0x149, 266},
    {0x151, 267}, {0x147, 268}, {0x14F, 269}, {0x3A, 280},  {0x46, 281},  {0x145, 282},
    {0x137, 283}, {0x45, 284},  {0x3B, 290},  {0x3C, 291},  {0x3D, 292},  {0x3E, 293},
    {0x3F, 294},  {0x40, 295},  {0x41, 296},  {0x42, 297},  {0x43, 298},  {0x44, 299},
    {0x57, 300},  {0x58, 301},  {0x64, 302},  {0x65, 303},  {0x66, 304},  {0x67, 305},
    {0x68, 306},  {0x69, 307},  {0x6A, 308},  {0x6B, 309},  {0x6C, 310},  {0x6D, 311},
    {0x6E, 312},  {0x76, 313},  {0x52, 320},  {0x4F, 321},  {0x50, 322},  {0x51, 323},
    {0x4B, 324},  {0x4C, 325},  {0x4D, 326},  {0x47, 327},  {0x48, 328},  {0x49, 329},
    {0x53, 330},  {0x135, 331}, {0x37, 332},  {0x4A, 333},  {0x4E, 334},  {0x11C, 335},
    {0x59, 336},  {0x2A, 340},  {0x1D, 341},  {0x38, 342},  {0x15B, 343}, {0x36, 344},
    {0x11D, 345}, {0x138, 346}, {0x15C, 347}, {0x15D, 348},
};
// Catches a pair lost or added by accident; change the count together with the list. It does not
// notice a scancode listed twice, where the later pair wins.
static_assert(sizeof(kPairs) / sizeof(kPairs[0]) == 118);

// C++ initialises a local static once, even when several threads make the first call together.
const std::array<std::int16_t, 512>& Keycodes() {
    static const std::array<std::int16_t, 512> table = [] {
        std::array<std::int16_t, 512> codes{};
        // Marks every slot as unmapped first, since 0 would not read as a miss.
        codes.fill(-1);
        for (const ScancodePair& pair : kPairs)
            codes[static_cast<std::size_t>(pair.scancode)] = pair.key;
        return codes;
    }();
    return table;
}

}  // namespace

int KeyFromScancode(int scancode) {
    // Eight bits of scan code plus the 0x100 bit reach at most 0x1FF, which is 511, the last slot.
    if (scancode < 0 || scancode >= 512) return -1;
    return Keycodes()[static_cast<std::size_t>(scancode)];
}

}  // namespace quorin::core::platform::win
