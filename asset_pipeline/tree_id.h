#pragma once
// Package ids made from display names: what a person types becomes a short
// lower-case id that every library folder and manifest accepts.

#include <string>
#include <string_view>

namespace quorin::core {

// ASCII letters lower-cased, digits kept, accented Latin letters folded to
// their base letter, every other run of characters one "_" (never first or
// last), at most 40 characters; "arvore" when nothing is left.
std::string TreeIdFromName(std::string_view name);

}  // namespace quorin::core
