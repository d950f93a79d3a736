#pragma once
// Script numbers to text and back, done operation by operation in doubles so
// that every machine gives the same bits; no platform conversion is used.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorin::core::script {

// A double close to 10^n (exact for |n| <= 22).
double PowerOfTen(std::int32_t n);

// Reads sign, digits, fraction and exponent, ignoring what follows. False when
// the number exceeds the largest float; `out` then holds it with the sign.
bool ParseRealDigits(std::string_view text, float& out);

std::string IntegerToText(std::int64_t value);

// Shortest text that ParseRealDigits reads back as the same float (9 digits
// at most). Infinities read "infinito"/"-infinito" and NaN "NaN".
std::string RealToText(float value);

// "1 item", "3 itens": the singular word only for 1 and -1.
std::string Counted(std::int64_t count, std::string_view singular, std::string_view plural);

}  // namespace quorin::core::script
