#pragma once
// The element layout of a glTF accessor, as both glTF readers (the runtime's
// and the importer's) size their data. Pure functions; any thread.

#include <string_view>

namespace quorin::core {

// Bytes of one component of `componentType` (5120 byte … 5126 float); 0 when unknown.
inline int GltfComponentBytes(int componentType) {
    switch (componentType) {
        case 5120:  // byte
        case 5121:  // unsigned byte
            return 1;
        case 5122:  // short
        case 5123:  // unsigned short
            return 2;
        case 5125:  // unsigned int
        case 5126:  // float
            return 4;
        default:
            return 0;
    }
}

// Components per element of the accessor `type` ("SCALAR" … "MAT4"); 0 when unknown.
inline int GltfComponentCount(std::string_view type) {
    if (type == "SCALAR") return 1;
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4") return 4;
    if (type == "MAT2") return 4;
    if (type == "MAT3") return 9;
    if (type == "MAT4") return 16;
    return 0;
}

}  // namespace quorin::core
