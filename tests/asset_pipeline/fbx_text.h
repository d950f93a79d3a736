/*
 * Puts together ASCII FBX text by string concatenation, so that a test can describe a scene in
 * code and import it straight from memory. The small builders return finished lines or blocks:
 * property lines go into objects, arrays and layer elements go into a geometry, and the joined
 * objects and connection lines go into the document frame. Ids are chosen by the caller and are
 * the only link between an object and its connections, so both sides must use the same numbers.
 * Nothing here checks the text, which allows malformed scenes too.
 */
#pragma once
// Builders of small FBX 7 text files for the FBX tests: the document frame
// with its unit and axes, a mesh geometry with layers, and property lines.

#include <cstdint>
#include <string>
#include <vector>

#include "asset_pipeline/fbx_import.h"

namespace quorin::test::fbx_text {

// `P: "name", "type", "", "A", values` for one property.
inline std::string P(const std::string& name, const std::string& values,
                     const std::string& type = "Vector3D") {
    // The values are pasted in as given, so several numbers need their own commas and a string
    // value its own quotes.
    return "\t\t\tP: \"" + name + "\", \"" + type + "\", \"\", \"A\", " + values + "\n";
}

inline std::string Array(const std::string& name, const std::vector<double>& values) {
    std::string out = "\t\t" + name + ": *" + std::to_string(values.size()) + " {\n\t\t\ta: ";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ",";
        std::string number = std::to_string(values[i]);
        // Indices travel as doubles too, so whole numbers are printed without decimals: -2 gives
        // "-2", while 0.5 gives "0.500000". Values must fit in int64_t, because the cast comes
        // before the comparison.
        if (values[i] == static_cast<double>(static_cast<std::int64_t>(values[i]))) {
            number = std::to_string(static_cast<std::int64_t>(values[i]));
        }
        out += number;
    }
    return out + "\n\t\t}\n";
}

// One layer element; `index` empty for direct reference.
inline std::string Layer(const std::string& element, int number, const std::string& mapping,
                         const std::string& dataName, const std::vector<double>& data,
                         const std::string& indexName = "", const std::vector<double>& index = {},
                         const std::string& name = "") {
    std::string out = "\t\t" + element + ": " + std::to_string(number) + " {\n";
    out += "\t\t\tVersion: 101\n\t\t\tName: \"" + name + "\"\n";
    out += "\t\t\tMappingInformationType: \"" + mapping + "\"\n";
    out += std::string("\t\t\tReferenceInformationType: \"") +
           (index.empty() ? "Direct" : "IndexToDirect") + "\"\n";
    out += Array(dataName, data);
    if (!index.empty()) out += Array(indexName, index);
    return out + "\t\t}\n";
}

// Layers are pasted after the polygon array, ready-made by Layer.
inline std::string Geometry(std::int64_t id, const std::string& name,
                            const std::vector<double>& vertices,
                            const std::vector<double>& polygons, const std::string& layers = "") {
    return "\tGeometry: " + std::to_string(id) + ", \"Geometry::" + name + "\", \"Mesh\" {\n" +
           Array("Vertices", vertices) + Array("PolygonVertexIndex", polygons) + layers + "\t}\n";
}

inline std::string Model(std::int64_t id, const std::string& name,
                         const std::string& properties = "") {
    return "\tModel: " + std::to_string(id) + ", \"Model::" + name +
           "\", \"Mesh\" {\n\t\tVersion: 232\n\t\tProperties70:  {\n" + properties + "\t\t}\n\t}\n";
}

// The kind is written twice, as the node name and as the prefix of the object name. The body
// follows the property block, for child nodes that are not properties.
inline std::string Object(const std::string& kind, std::int64_t id, const std::string& name,
                          const std::string& subclass, const std::string& properties = "",
                          const std::string& body = "") {
    return "\t" + kind + ": " + std::to_string(id) + ", \"" + kind + "::" + name + "\", \"" +
           subclass + "\" {\n\t\tProperties70:  {\n" + properties + "\t\t}\n" + body + "\t}\n";
}

inline std::string OO(std::int64_t child, std::int64_t parent) {
    return "\tC: \"OO\", " + std::to_string(child) + ", " + std::to_string(parent) + "\n";
}

// Unlike OO, this ties the child to one named property of the parent, as a texture to a material's
// colour.
inline std::string OP(std::int64_t child, std::int64_t parent, const std::string& property) {
    return "\tC: \"OP\", " + std::to_string(child) + ", " + std::to_string(parent) + ", \"" +
           property + "\"\n";
}

// The whole file; the unit is the metre unless `settings` says otherwise.
inline std::string Document(const std::string& objects, const std::string& connections,
                            const std::string& settings = P("UnitScaleFactor", "100", "double")) {
    // Passing settings replaces the default completely, so a caller that adds axes must repeat the
    // unit line.
    return "; FBX 7.4.0 project file\n"
           "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
           "GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n" +
           settings + "\t}\n}\nObjects:  {\n" + objects + "}\nConnections:  {\n" + connections +
           "}\n";
}

// A unit cube's eight corners and its six quads.
inline const std::vector<double> kCubePoints = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0,
                                                0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
// A negative entry closes a polygon and holds the bitwise complement of its last corner: -2 is ~1,
// so the first quad is 0, 3, 2, 1. The corners run counter-clockwise seen from outside.
inline const std::vector<double> kCubeQuads = {0, 3, 2, -2, 4, 5, 6, -8, 0, 1, 5, -5,
                                               1, 2, 6, -6, 2, 3, 7, -7, 3, 0, 4, -8};

inline bool Import(const std::filesystem::path& path, const std::string& text,
                   core::ImportedModel& model, std::string& error) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    return core::import_detail::ImportFbx(path, bytes, model, error);
}

}  // namespace quorin::test::fbx_text
