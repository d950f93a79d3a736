// Prints one SHA-256 digest per deterministic math function: the bit patterns
// of its results over a fixed sweep of arguments (every octave from tiny to
// huge, both signs, zeros, infinities and NaN). Built once for Linux and once
// for Windows, the two printouts must be the same byte for byte.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/foundation/libm.h"
#include "core/foundation/sha256.h"

namespace {

template <typename T>
void Put(std::vector<unsigned char>& bytes, T value) {
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

template <typename T>
std::vector<T> Arguments() {
    std::vector<T> out = {T(0),
                          -T(0),
                          std::numeric_limits<T>::infinity(),
                          -std::numeric_limits<T>::infinity(),
                          std::numeric_limits<T>::quiet_NaN(),
                          std::numeric_limits<T>::denorm_min(),
                          std::numeric_limits<T>::max()};
    // Steps of 1/64 octave through the whole finite range, both signs.
    const int low = std::numeric_limits<T>::min_exponent - 4;
    const int high = std::numeric_limits<T>::max_exponent;
    for (int e = low; e < high; ++e) {
        for (int k = 0; k < 64; ++k) {
            const T x = quorin_libm_scalbn(1.0 + k / 64.0, e);
            out.push_back(x);
            out.push_back(-x);
        }
    }
    return out;
}

void Print(const char* name, const std::vector<unsigned char>& bytes) {
    const std::string hex =
        quorin::core::ToHex(quorin::core::HashSha256(bytes.data(), bytes.size()));
    std::printf("%s %s\n", name, hex.c_str());
}

template <typename T, typename F>
void One(const char* name, F f) {
    std::vector<unsigned char> bytes;
    for (T x : Arguments<T>()) Put(bytes, f(x));
    Print(name, bytes);
}

template <typename T, typename F>
void Two(const char* name, F f) {
    const std::vector<T> all = Arguments<T>();
    std::vector<T> some;  // every 97th argument on each side: about 270,000 pairs
    for (std::size_t i = 0; i < all.size(); i += 97) some.push_back(all[i]);
    std::vector<unsigned char> bytes;
    for (T y : some)
        for (T x : some) Put(bytes, f(y, x));
    Print(name, bytes);
}

}  // namespace

int main() {
    One<double>("acos", quorin_libm_acos);
    One<double>("asin", quorin_libm_asin);
    One<double>("atan", quorin_libm_atan);
    One<double>("cos", quorin_libm_cos);
    One<double>("sin", quorin_libm_sin);
    One<double>("tan", quorin_libm_tan);
    One<double>("sqrt", quorin_libm_sqrt);
    One<double>("floor", quorin_libm_floor);
    Two<double>("atan2", quorin_libm_atan2);
    Two<double>("pow", quorin_libm_pow);
    One<float>("acosf", quorin_libm_acosf);
    One<float>("asinf", quorin_libm_asinf);
    One<float>("atanf", quorin_libm_atanf);
    One<float>("cosf", quorin_libm_cosf);
    One<float>("sinf", quorin_libm_sinf);
    One<float>("tanf", quorin_libm_tanf);
    One<float>("expf", quorin_libm_expf);
    One<float>("logf", quorin_libm_logf);
    One<float>("sqrtf", quorin_libm_sqrtf);
    Two<float>("atan2f", quorin_libm_atan2f);
    Two<float>("powf", quorin_libm_powf);
    Two<float>("hypotf", quorin_libm_hypotf);
    return 0;
}
