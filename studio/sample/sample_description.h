#pragma once
// The sample project as a description file says it: the map's size, relief,
// lake and plant layer, the packages made from generated shapes and the
// objects placed over them. Reading checks everything the generator relies
// on, so a description that reads is one the generator can build.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::editor::sample {

// One solid of a generated package, in the package's own metres (y up,
// the package's foot at y = 0).
struct SamplePart {
    std::string shape;  // "caixa", "cilindro", "cone", "esfera", "telhado"
    std::array<float, 3> centre{0.0f, 0.0f, 0.0f};
    std::array<float, 3> size{1.0f, 1.0f, 1.0f};    // full extents along x, y, z
    std::array<float, 3> colour{0.7f, 0.7f, 0.7f};  // 0 to 1
    int sides = 12;                                 // round shapes: 3 to 64
    float roughness = 0.0f;  // spheres: how far each corner is pushed in or out, 0 to 0.5
};

struct SamplePackage {
    std::string id;      // a library id: 1 to 64 of a-z, 0-9 and _
    std::string name;    // shown in the library
    std::string folder;  // below the library folder
    std::string collision = "caixa";
    std::vector<SamplePart> parts;
};

struct SampleObject {
    std::string package;
    float x = 0.0f, z = 0.0f;
    float turn = 0.0f;  // degrees about y
    float scale = 1.0f;
};

struct SamplePlant {
    std::string name;
    std::string sheet;  // a generated card sheet in assets/terrain, or empty
    std::string model;  // a generated plant model in assets/terrain, or empty
    float size = 1.0f;
    float coverage = 0.3f;  // 0 to 1, away from the lake
};

struct SampleLake {
    std::string name;
    float x = 0.0f, z = 0.0f;
    float radius = 30.0f;
    float depth = 4.0f;
    float level = 0.0f;
    int points = 24;
};

struct SampleDescription {
    std::string mapName;
    float size = 256.0f;  // metres a side
    int samples = 257;    // height samples a side
    std::uint32_t seed = 1;
    float reliefHeight = 8.0f;  // metres between the lowest and highest hills
    float reliefScale = 40.0f;  // metres of the widest noise cell
    int octaves = 4;
    float hour = 15.0f;
    float fog = 1.0f;  // the haze's strength, 0 to 3
    SampleLake lake;
    std::vector<SamplePlant> plants;
    std::vector<SamplePackage> packages;
    std::vector<SampleObject> objects;
};

// Reads a description from JSON text; false with one Portuguese sentence in
// `error` naming the first fault.
bool ReadSampleDescription(std::string_view text, SampleDescription& out, std::string& error);

}  // namespace quorin::editor::sample
