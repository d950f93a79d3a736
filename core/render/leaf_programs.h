#pragma once
// The asset library's leaf program: every tree's leaves are drawn with it,
// cut at alpha 0.4 and lit by a fixed soft light.

#include <string>

namespace quorin::core {

std::string LeafVertexSource();
std::string LeafFragmentSource();

}  // namespace quorin::core
