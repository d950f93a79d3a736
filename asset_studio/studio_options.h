#pragma once
// The command line of quorin_asset_studio: each argument is examined in turn,
// an option that takes a value reads the next argument when there is one (and
// that value is examined as an argument too), words that are no option are
// ignored and the last of repeated options wins. Numbers read like atoi and
// atof in the "C" locale, whatever the process locale is.

#include <string>
#include <vector>

namespace quorin::editor {

struct AssetStudioOptions {
    bool capture = false;                            // "--assets-capture"
    int width = 1440;                                // "--width"; 1440 when absent or below 1
    int height = 900;                                // "--height"; 900 when absent or below 1
    std::string output = "build/quorin-assets.png";  // "--output"
    std::string source;                              // "--source", UTF-8; empty = none
    std::string collision;                           // "--collision" word; empty = none
    std::string asset;                               // "--asset" id; empty = none
    std::string api;                                 // "--api" word; empty = the default
    bool hasCentre = false;                          // "--centro x y"
    float centreX = 0.0f;
    float centreY = 0.0f;
    float uiScale = 0.0f;        // "--ui-scale", clamped to 0.5..4; 0 follows the system scale
    int captureFrame = 0;        // "--capture-frame"; 0 = automatic
    double measure = 0.0;        // "--medir" seconds, at least 0.5 when on; 0 = off
    std::string measureOut;      // "--medir-saida"
    int orbitFrames = 0;         // "--medir-orbita"
    bool noSupersample = false;  // "--sem-supersampling"
    std::string panel;           // "--painel"
};

// Reads the arguments after the program name.
AssetStudioOptions ParseAssetStudioOptions(const std::vector<std::string>& args);

// atoi and atof of the C library in the "C" locale: leading blanks, a sign,
// digits (and for reals a fraction and exponent); text that is no number reads 0.
int LeadingInt(const std::string& text);
double LeadingReal(const std::string& text);

}  // namespace quorin::editor
