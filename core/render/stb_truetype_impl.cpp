// The one compiled copy of stb_truetype.
#include <cstdlib>
#define STB_TRUETYPE_IMPLEMENTATION
#include "core/render/stb_truetype_config.h"
