#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kavri::enginemath
{

/** Four floats in one vector register: the engine's four bands side by side.

    The per-sample detector and gain work (a logarithm and a power of ten per band)
    is the engine's hot spot; written on these types it runs for all four bands at
    once. GCC/Clang vector extensions, so it maps to SSE on x86 and NEON on ARM.
*/
using Float4 = float __attribute__ ((vector_size (16)));
using Int4 = std::int32_t __attribute__ ((vector_size (16)));

inline Float4 splat (float x) noexcept { return Float4 { x, x, x, x }; }

/** Built lane by lane: the arrays come from scalar stores (the band splits), and a
    vector load right behind four scalar stores would stall on store forwarding. */
inline Float4 load (const std::array<float, 4>& a) noexcept { return Float4 { a[0], a[1], a[2], a[3] }; }

/** A plain vector load, for arrays whose scalar stores are long done. */
inline Float4 loadVector (const std::array<float, 4>& a) noexcept
{
    Float4 v;
    std::memcpy (&v, a.data(), sizeof (v));
    return v;
}

inline void store (std::array<float, 4>& a, Float4 v) noexcept { std::memcpy (a.data(), &v, sizeof (v)); }

inline Int4 asInt (Float4 v) noexcept
{
    Int4 i;
    std::memcpy (&i, &v, sizeof (i));
    return i;
}
inline Float4 asFloat (Int4 i) noexcept
{
    Float4 v;
    std::memcpy (&v, &i, sizeof (v));
    return v;
}

/** mask lanes (all bits set or clear, as comparisons give them) pick a, the others b. */
inline Float4 select (Int4 mask, Float4 a, Float4 b) noexcept
{
    return asFloat ((mask & asInt (a)) | (~mask & asInt (b)));
}

/** a > b ? a : b and a < b ? a : b lane by lane (one instruction each on SSE). */
#if defined(__SSE2__)
inline Float4 max (Float4 a, Float4 b) noexcept
{
    return (Float4) _mm_max_ps ((__m128) a, (__m128) b);
}
inline Float4 min (Float4 a, Float4 b) noexcept { return (Float4) _mm_min_ps ((__m128) a, (__m128) b); }
#else
inline Float4 max (Float4 a, Float4 b) noexcept
{
    return select (a > b, a, b);
}
inline Float4 min (Float4 a, Float4 b) noexcept { return select (a < b, a, b); }
#endif
inline Float4 abs (Float4 a) noexcept
{
    return asFloat (asInt (a) & 0x7fffffff);
}

/** Square roots lane by lane, correctly rounded like std::sqrt. */
#if defined(__SSE2__)
inline Float4 sqrt (Float4 a) noexcept
{
    return (Float4) _mm_sqrt_ps ((__m128) a);
}
#else
inline Float4 sqrt (Float4 a) noexcept
{
    return Float4 { std::sqrt (a[0]), std::sqrt (a[1]), std::sqrt (a[2]), std::sqrt (a[3]) };
}
#endif

/** Natural logarithm of positive, finite, normal floats, within about one unit in the
    last place of std::log (range reduction to [sqrt(1/2), sqrt(2)) and the classic
    single-precision minimax polynomial). */
inline Float4 logPositive (Float4 x) noexcept
{
    const auto bits = asInt (x);
    auto exponent = __builtin_convertvector((bits >> 23) - 126, Float4);
    auto m = asFloat ((bits & 0x007fffff) | 0x3f000000); // [0.5, 1)

    // Keep the mantissa near 1: below sqrt(1/2) double it and take one from the exponent.
    const auto low = m < 0.707106781186547524f;
    exponent = select (low, exponent - 1.0f, exponent);
    m = select (low, m + m - 1.0f, m - 1.0f);

    const auto z = m * m;
    auto y = splat (7.0376836292e-2f);
    y = y * m - 1.1514610310e-1f;
    y = y * m + 1.1676998740e-1f;
    y = y * m - 1.2420140846e-1f;
    y = y * m + 1.4249322787e-1f;
    y = y * m - 1.6668057665e-1f;
    y = y * m + 2.0000714765e-1f;
    y = y * m - 2.4999993993e-1f;
    y = y * m + 3.3333331174e-1f;
    y = y * m * z;

    y += -2.12194440e-4f * exponent;
    y += -0.5f * z;
    return m + y + 0.693359375f * exponent;
}

/** e^x within about one unit in the last place of std::exp for x up to 88. Results
    below the smallest normal float are 0, which is what the audio thread sees of
    std::exp anyway with denormals flushed. */
inline Float4 expNormal (Float4 x) noexcept
{
    constexpr float lowest = -87.3365447f; // ln of the smallest normal float
    const auto underflow = x < lowest;
    x = min (max (x, splat (lowest)), splat (88.0f));

    // x = n ln 2 + r with |r| <= ln 2 / 2; ln 2 in two parts so that n ln 2 is exact.
    const auto scaled = x * 1.44269504088896341f + 0.5f;
    auto n = __builtin_convertvector(__builtin_convertvector(scaled, Int4), Float4);
    n = select (n > scaled, n - 1.0f, n); // floor
    const auto r = (x - n * 0.693359375f) + n * 2.12194440e-4f;

    auto p = splat (1.9875691500e-4f);
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    p = p * r * r + r + 1.0f;

    // n lies in -126 .. 127 after the clamp, so 2^n is a normal float built from its bits.
    const auto twoToN = asFloat ((__builtin_convertvector(n, Int4) + 127) << 23);
    return select (underflow, splat (0.0f), p * twoToN);
}

} // namespace kavri::enginemath
