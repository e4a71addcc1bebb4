#pragma once

// Edit rates. The exact form is a 32-bit count with a signed power-of-ten
// exponent: the rate is count x 10^exponent (29.97 is 2997 x 10^-2). The plain
// form (EditRate_t) is a real number of edit units per second.

#include <cstdint>

struct ExactEditRate_t {
    int32_t count = 0;
    int16_t exponent = 0;
};

using EditRate_t = double;

// A rate as a fraction.
struct Rational {
    int32_t num = 0;
    int32_t den = 1;
};

constexpr ExactEditRate_t ER_23_976{23976, -3};
constexpr ExactEditRate_t ER_24{24, 0};
constexpr ExactEditRate_t ER_25{25, 0};
constexpr ExactEditRate_t ER_29_97{2997, -2};
constexpr ExactEditRate_t ER_30{30, 0};
constexpr ExactEditRate_t ER_50{50, 0};
constexpr ExactEditRate_t ER_59_940{5994, -2};
constexpr ExactEditRate_t ER_60{60, 0};

// True when both denote the same rate, whatever their scaling (250 x 10^-1 == 25).
bool EqualExactEditRate(ExactEditRate_t a, ExactEditRate_t b);

// Whether two real rates are the same rate: within a thousandth of an edit
// unit per second once the NTSC names are taken as their true rates (29.97
// equals 30000/1001).
bool EqualEditRate(EditRate_t a, EditRate_t b);

// count x 10^exponent as a real number (29.97 for ER_29_97).
EditRate_t EditRateFromExactEditRate(ExactEditRate_t rate);

// The exact rate nearest to a real rate, with at most three decimals; the NTSC
// rates (30000/1001 and its multiples) map to their usual names (29.97, 59.94, 23.976).
ExactEditRate_t ExactEditRateFromFloat(double rate);

// Whether the rate is one of the 24-frame film rates: 23.976 (or 23.98) or 24.
bool IsA24fpsEER(ExactEditRate_t rate);

// The NTSC rates written as 29.97, 59.94, 23.976 become their true values
// (30000/1001, ...); every other rate is returned unchanged.
EditRate_t TrueNTSCEditRate(EditRate_t rate);

// count x 10^exponent as a fraction in lowest terms (2997/100 for ER_29_97);
// 0/1 for a zero rate or one whose fraction does not fit 32 bits.
Rational RationalFromExactEditRate(ExactEditRate_t rate);

// The rate as a fraction with the NTSC names taken as their true rates (29.97
// is 30000/1001, 59.94 is 60000/1001, 23.976 is 24000/1001); any other rate as
// RationalFromExactEditRate gives it. What files and peers are told.
Rational TrueRationalFromExactEditRate(ExactEditRate_t rate);

// The rate rounded to the nearest integer (30 for 29.97).
int32_t IntFromEditRate(ExactEditRate_t rate);
int32_t IntFromExactEditRate(ExactEditRate_t rate);

// `value` edit units of rate `from` as edit units of rate `to`, rounded down
// (the unit of `to` that holds the time); unchanged when the rates are equal
// or either is zero.
int32_t ConvertEUs(int32_t value, ExactEditRate_t from, ExactEditRate_t to);
