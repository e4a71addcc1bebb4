/*
 * Compares and converts edit rates that are stored as a decimal count and a power of ten. Exact
 * work goes through ToFraction and integer arithmetic, so equality and position conversion suffer
 * no rounding of doubles. Rates given as doubles are first matched against the NTSC rates within a
 * small tolerance, because 29.97 and 30000/1001 are meant as the same rate.
 */
#include "engine/ExactEditRate.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numeric>

namespace {

// count x 10^exponent as a fraction with a positive denominator.
void ToFraction(ExactEditRate_t rate, int64_t& num, int64_t& den) {
    // At most one of the loops runs: {2997, -2} becomes 2997/100 and {3, 1} becomes 30/1. The
    // fraction is not reduced.
    num = rate.count;
    den = 1;
    for (int16_t e = rate.exponent; e > 0; --e) num *= 10;
    for (int16_t e = rate.exponent; e < 0; ++e) den *= 10;
}

}  // namespace

bool EqualExactEditRate(ExactEditRate_t a, ExactEditRate_t b) {
    int64_t an, ad, bn, bd;
    ToFraction(a, an, ad);
    ToFraction(b, bn, bd);
    // Cross-multiplied, so unreduced fractions compare correctly: {2400, -2} equals {24, 0}
    // because 2400 x 1 == 24 x 100.
    return an * bd == bn * ad;
}

bool EqualEditRate(EditRate_t a, EditRate_t b) {
    // Both sides are moved to the true NTSC rate first, so 23.976 equals 24000/1001, while 29.97
    // and 30 stay apart.
    return std::fabs(TrueNTSCEditRate(a) - TrueNTSCEditRate(b)) < 0.001;
}

Rational RationalFromExactEditRate(ExactEditRate_t rate) {
    // Beyond 10^9 either way the fraction cannot fit 32 bits (nor can
    // ToFraction's 64 bits hold every such count).
    if (rate.count == 0 || rate.exponent > 9 || rate.exponent < -9) return {};
    int64_t num, den;
    ToFraction(rate, num, den);
    // The count is not zero here, so the divisor is at least 1. It is positive as well, which
    // leaves the sign in the numerator: 2400/100 becomes 24/1.
    const int64_t g = std::gcd(num, den);
    num /= g;
    den /= g;
    if (num < std::numeric_limits<int32_t>::min() || num > std::numeric_limits<int32_t>::max() ||
        den > std::numeric_limits<int32_t>::max()) {
        return {};
    }
    return {static_cast<int32_t>(num), static_cast<int32_t>(den)};
}

EditRate_t EditRateFromExactEditRate(ExactEditRate_t rate) {
    return rate.count * std::pow(10.0, rate.exponent);
}

ExactEditRate_t ExactEditRateFromFloat(double rate) {
    // Tried before the rounding below, so that slightly different doubles for one NTSC rate end as
    // the same constant.
    for (const ExactEditRate_t ntsc : {ER_23_976, ER_29_97, ER_59_940}) {
        const double named = EditRateFromExactEditRate(ntsc);
        if (std::fabs(rate - named) < 0.001 || std::fabs(rate - TrueNTSCEditRate(named)) < 1e-6) {
            return ntsc;
        }
    }
    const auto milli = static_cast<int32_t>(std::lround(rate * 1000.0));
    ExactEditRate_t out{milli, -3};
    // Drops trailing zeros: 12.5 goes from {12500, -3} to {125, -1}. It stops at exponent 0, so
    // 30.0 becomes {30, 0} and not {3, 1}.
    while (out.exponent < 0 && out.count % 10 == 0) {
        out.count /= 10;
        ++out.exponent;
    }
    return out;
}

Rational TrueRationalFromExactEditRate(ExactEditRate_t rate) {
    for (const int32_t nominal : {24, 30, 60}) {
        // For nominal 30 this compares with 29970 x 10^-3, that is 29.97, and answers 30000/1001.
        if (EqualExactEditRate(rate, ExactEditRate_t{nominal * 999, -3})) {
            return {nominal * 1000, 1001};
        }
    }
    return RationalFromExactEditRate(rate);
}

EditRate_t TrueNTSCEditRate(EditRate_t rate) {
    for (const double nominal : {24.0, 30.0, 60.0}) {
        const double named = nominal * 0.999;
        // The true rate lies within the tolerance too (29.97003 against 29.97), so applying this
        // twice changes nothing.
        if (std::fabs(rate - named) < 0.0005) return nominal * 1000.0 / 1001.0;
    }
    return rate;
}

int32_t IntFromEditRate(ExactEditRate_t rate) {
    return static_cast<int32_t>(std::lround(EditRateFromExactEditRate(rate)));
}

int32_t IntFromExactEditRate(ExactEditRate_t rate) { return IntFromEditRate(rate); }

int32_t ConvertEUs(int32_t value, ExactEditRate_t from, ExactEditRate_t to) {
    const Rational f = RationalFromExactEditRate(from);
    const Rational t = RationalFromExactEditRate(to);
    // A numerator of 0 marks a rate without a usable fraction; for the source rate it would also
    // make the divisor below zero.
    if (f.num == 0 || t.num == 0 || EqualExactEditRate(from, to)) return value;
    // value x (t.num / t.den) / (f.num / f.den), rounded down, in exact
    // integer arithmetic: the numerator has three 32-bit factors, so it needs
    // 128 bits (a long double's 64-bit mantissa would round it).
    __int128 num = static_cast<__int128>(value) * t.num * f.den;
    // 100 units from 24 to 30 give 100 x 30 / 24 = 125.
    __int128 den = static_cast<__int128>(t.den) * f.num;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    __int128 down = num / den;
    // Integer division cuts toward zero, so a negative result with a remainder goes one lower: -1
    // from 30 to 24 is -24/30, which becomes -1 and not 0.
    if (num % den != 0 && num < 0) --down;
    constexpr __int128 kMax = std::numeric_limits<int32_t>::max();
    constexpr __int128 kMin = std::numeric_limits<int32_t>::min();
    // Clamped before the cast, so a result beyond 32 bits stays at the limit and does not wrap.
    return static_cast<int32_t>(std::clamp(down, kMin, kMax));
}

bool IsA24fpsEER(ExactEditRate_t rate) {
    // The comparison is exact, so the rounded 23.98 needs its own entry beside 23.976.
    return EqualExactEditRate(rate, ER_24) || EqualExactEditRate(rate, ER_23_976) ||
           EqualExactEditRate(rate, ExactEditRate_t{2398, -2});
}
