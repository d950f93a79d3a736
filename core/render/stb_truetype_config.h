#pragma once
// stb_truetype as the font code sees it; its implementation is compiled once,
// in stb_truetype_impl.cpp. Bitmaps come from the C heap so glyph images can
// be freed with FreeImage.
#include <stb/stb_truetype.h>
