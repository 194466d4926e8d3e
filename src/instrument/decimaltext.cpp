#include "decimaltext.h"

#include <QtGlobal>

namespace decimalText {

namespace {

constexpr quint64 kExactMantissa = quint64(1) << 53;
constexpr int kExactPowers = 22; // 10^22 is the largest power of ten a double holds exactly
constexpr double kPowers[kExactPowers + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

} // namespace

const char *plain(const char *p, const char *end, double *value)
{
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    // Too many digits wrap the mantissa around; such texts are refused below all the same.
    quint64 mantissa = 0;
    const auto digitsFrom = [&p, end, &mantissa] {
        const char *const first = p;
        for (; p < end && unsigned(*p - '0') < 10; ++p)
            mantissa = mantissa * 10 + unsigned(*p - '0');
        return int(p - first);
    };
    const int whole = digitsFrom();
    int decimals = 0;
    if (p < end && *p == '.') {
        ++p;
        decimals = digitsFrom(); // "5." is left to the general conversion
        if (decimals == 0)
            return nullptr;
    }
    if (whole == 0 || whole + decimals > 19 || mantissa > kExactMantissa || decimals > kExactPowers)
        return nullptr;
    const double v = double(mantissa) / kPowers[decimals];
    *value = negative ? -v : v;
    return p;
}

bool whole(const char *text, int n, double *value)
{
    double v = 0.0;
    if (plain(text, text + n, &v) != text + n)
        return false;
    *value = v;
    return true;
}

} // namespace decimalText
