// The values of kvt2's options as users write them: frequencies with or
// without a unit ("13.56e6", "13.56M", "13.56MHz", "400k"), numbers and whole
// numbers within a range. Each parser says what was wrong and which values
// are allowed, so that no value outside its range (and no NaN, infinity or
// number too large for its type) reaches the tool's arithmetic.
#pragma once

#include <cstdint>
#include <string>

class OptionValue {
public:
    // A whole number of hertz from lo to hi. A value may carry a prefix
    // k, M or G, with or without "Hz" after it, and may be written with an
    // exponent; it must come to a whole number of hertz.
    static bool frequency(const std::string& text, uint32_t lo, uint32_t hi, uint32_t& hz, std::string& why);
    // A finite number from lo to hi; `unit` names it in the message ("s").
    static bool number(const std::string& text, double lo, double hi, const char* unit, double& out, std::string& why);
    // A whole number from lo to hi, written in decimal.
    static bool whole(const std::string& text, long long lo, long long hi, long long& out, std::string& why);

    // "13.56M", "400k", "2.45G", "50": a frequency the way the parser reads it.
    static std::string frequencyText(uint32_t hz);
    // "0", "1e+09", "0.001": a limit in a message.
    static std::string limitText(double v);
};
