/*
 * Turns option text into checked numbers with strtod and strtoll: syntax is tested first, then the
 * limits, and the output argument is written only once everything passes. On failure a parser
 * returns false and puts the reason in `why`. frequency() and frequencyText() share one prefix
 * table, so limits in messages appear in the notation users type.
 */
#include "OptionValue.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Within this much of a whole number of hertz a value counts as that number
// ("13.56M" is 13559999.999999998 in binary).
constexpr double kWholeHzTolerance = 1e-3;

struct Prefix {
    char letter;
    double scale;
};
// Scales must not fall along the table: frequencyText() walks it backwards and takes the first one
// that fits. 'K' is accepted on input but not printed.
constexpr Prefix kPrefixes[] = {{'k', 1e3}, {'K', 1e3}, {'M', 1e6}, {'G', 1e9}};

bool isHz(const char* p) {
    // Each && stops at the terminator, so a shorter string is not read past its end.
    return (p[0] == 'H' || p[0] == 'h') && (p[1] == 'z' || p[1] == 'Z') && p[2] == '\0';
}

}  // namespace

std::string OptionValue::limitText(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string OptionValue::frequencyText(uint32_t hz) {
    for (int i = static_cast<int>(sizeof kPrefixes / sizeof kPrefixes[0]) - 1; i >= 0; --i) {
        const Prefix& p = kPrefixes[i];
        // 13560000 is too small for G and stops at M, giving "13.56M"; below 1000 no prefix fits
        // and the plain number is returned.
        if (p.letter == 'K' || hz < p.scale) continue;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.9g%c", hz / p.scale, p.letter);
        return buf;
    }
    return std::to_string(hz);
}

bool OptionValue::frequency(const std::string& text, uint32_t lo, uint32_t hi, uint32_t& hz, std::string& why) {
    const std::string allowed = "a frequency from " + frequencyText(lo) + " to " + frequencyText(hi) +
                                " Hz (13.56M, 13.56MHz, 13.56e6 or 13560000)";
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    // strtod would skip a leading space, so that is refused here; the NAN leads to the same
    // message as text without a number.
    double v = text.empty() || text[0] == ' ' ? NAN : std::strtod(begin, &end);
    if (end == begin || std::isnan(v)) {
        why = "'" + text + "' is not " + allowed;
        return false;
    }
    for (const Prefix& p : kPrefixes)
        if (*end == p.letter) {
            v *= p.scale;
            ++end;
            break;
        }
    if (*end != '\0' && !isHz(end)) {
        why = "'" + text + "' is not " + allowed;
        return false;
    }
    // The tolerance applies at the limits too, so "13.56M" passes when lo is 13560000. This test
    // must precede the cast below, which is undefined for infinity or values beyond uint32_t.
    if (!std::isfinite(v) || v < lo - kWholeHzTolerance || v > hi + kWholeHzTolerance) {
        why = text + " is out of range: " + allowed;
        return false;
    }
    const double rounded = std::round(v);
    // "1.2345k" comes to 1234.5 and is refused here.
    if (std::fabs(v - rounded) > kWholeHzTolerance) {
        why = text + " is not a whole number of Hz";
        return false;
    }
    hz = static_cast<uint32_t>(rounded);
    return true;
}

bool OptionValue::number(const std::string& text, double lo, double hi, const char* unit, double& out,
                         std::string& why) {
    const std::string allowed = "a number from " + limitText(lo) + " to " + limitText(hi) + (*unit ? " " : "") + unit;
    char* end = nullptr;
    const double v = text.empty() || text[0] == ' ' ? NAN : std::strtod(text.c_str(), &end);
    if (end == text.c_str() || end == nullptr || *end != '\0' || std::isnan(v)) {
        why = "'" + text + "' is not " + allowed;
        return false;
    }
    // With finite limits this also refuses the infinity that strtod returns for "1e999".
    if (!(v >= lo && v <= hi)) {
        why = text + " is out of range: " + allowed;
        return false;
    }
    out = v;
    return true;
}

bool OptionValue::whole(const std::string& text, long long lo, long long hi, long long& out, std::string& why) {
    const std::string allowed = "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    char* end = nullptr;
    // strtoll clamps an overflowing number and reports it only through errno, which success does
    // not clear. Without the ERANGE test the clamped value would pass when hi is the largest long
    // long.
    errno = 0;
    const long long v = text.empty() || text[0] == ' ' ? 0 : std::strtoll(text.c_str(), &end, 10);
    if (end == nullptr || end == text.c_str() || *end != '\0') {
        why = "'" + text + "' is not " + allowed;
        return false;
    }
    if (errno == ERANGE || v < lo || v > hi) {
        why = text + " is out of range: " + allowed;
        return false;
    }
    out = v;
    return true;
}
