// kvt2's option values: frequencies as users write them, numbers and whole
// numbers within a range, and messages that name what is allowed.
#include "OptionValue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the parsers frequency, number and whole, and frequencyText, which writes a frequency in
// the form the parser reads. Each parser takes the text and an inclusive range, returns whether it
// accepted, and hands back the value and a reason through references. The tables pair accepted and
// refused spellings, and the refused ones also check the wording of the reason.
constexpr uint32_t kLow = 300000;
constexpr uint32_t kHigh = 253000000;

}  // namespace

TEST(OptionValueTest, FrequenciesAsUsersWriteThem) {
    // Both limits are themselves accepted: 300000Hz and 0.253G. k and K both mean kilo, but mega
    // needs the capital M, as the refusal of 13.56m below shows.
    const struct {
        const char* text;
        uint32_t hz;
    } good[] = {
        {"13560000", 13560000}, {"13.56e6", 13560000}, {"13.56M", 13560000},   {"13.56MHz", 13560000},
        {"13.56Mhz", 13560000}, {"13560k", 13560000},  {"13560kHz", 13560000}, {"400k", 400000},
        {"400K", 400000},       {"0.4M", 400000},      {"2.45e8", 245000000},  {"0.253G", 253000000},
        {"300000Hz", 300000},   {"27.12M", 27120000},
    };
    for (const auto& c : good) {
        uint32_t hz = 0;
        std::string why;
        EXPECT_TRUE(OptionValue::frequency(c.text, kLow, kHigh, hz, why)) << c.text << ": " << why;
        EXPECT_EQ(c.hz, hz) << c.text;
    }
    // Unreadable text, a readable number outside the range and a fraction of a hertz have separate
    // reasons: 13.5600001M is 13560000.1 Hz. Infinity and overflow count as out of range, nan as
    // no frequency.
    const struct {
        const char* text;
        const char* reason;
    } bad[] = {
        {"", "is not a frequency"},
        {"M", "is not a frequency"},
        {"13.56m", "is not a frequency"},
        {"13.56 MHz", "is not a frequency"},
        {"13.56MHzz", "is not a frequency"},
        {"abc", "is not a frequency"},
        {"nan", "is not a frequency"},
        {"inf", "out of range"},
        {"1G", "out of range"},
        {"299999", "out of range"},
        {"-13.56M", "out of range"},
        {"1e400", "out of range"},
        {"13.5600001M", "whole number"},
        {"99999999999999999999", "out of range"},
    };
    for (const auto& c : bad) {
        // 7 lies below the range, so no accepted parse could produce it and any write on refusal
        // shows.
        uint32_t hz = 7;
        std::string why;
        EXPECT_FALSE(OptionValue::frequency(c.text, kLow, kHigh, hz, why)) << c.text;
        EXPECT_NE(std::string::npos, why.find(c.reason)) << c.text << ": " << why;
        EXPECT_EQ(7u, hz) << c.text << ": changed although refused";
    }
    // the message names the range as the parser reads it
    uint32_t hz = 0;
    std::string why;
    OptionValue::frequency("1G", kLow, kHigh, hz, why);
    EXPECT_NE(std::string::npos, why.find("from 300k to 253M Hz")) << why;
}

TEST(OptionValueTest, NumbersAndWholeNumbersStayWithinTheirRange) {
    // The unit only serves the message: 3s is refused even though the unit is s. 1e-400 underflows
    // to zero or nearly so and is accepted, while a leading blank is not.
    const struct {
        const char* text;
        bool ok;
    } numbers[] = {
        {"0", true},     {"1e8", true}, {"2.5", true}, {"1e20", false}, {"nan", false}, {"inf", false},
        {"-inf", false}, {"-1", false}, {"", false},   {"3s", false},   {" 3", false},  {"1e-400", true},
    };
    for (const auto& c : numbers) {
        double v = -7;
        std::string why;
        EXPECT_EQ(c.ok, OptionValue::number(c.text, 0, 1e8, "s", v, why)) << c.text;
        if (!c.ok) EXPECT_NE(std::string::npos, why.find("a number from 0 to 1e+08 s")) << c.text << ": " << why;
    }
    // Digits only, so 1e3 and 2.0 are refused although their values are whole. 99999999999999 cut
    // to 32 bits would be 276447231 and pass, so the range check needs the full width.
    const struct {
        const char* text;
        bool ok;
    } wholes[] = {
        {"0", true},   {"1000000000", true}, {"1000000001", false}, {"99999999999999", false},
        {"-1", false}, {"1e3", false},       {"2.0", false},        {"99999999999999999999999", false},
        {"", false},   {"12abc", false},
    };
    for (const auto& c : wholes) {
        long long v = -7;
        std::string why;
        EXPECT_EQ(c.ok, OptionValue::whole(c.text, 0, 1000000000, v, why)) << c.text;
        if (!c.ok) EXPECT_NE(std::string::npos, why.find("from 0 to 1000000000")) << c.text << ": " << why;
    }
}

TEST(OptionValueTest, FrequencyTextReadsBack) {
    // 1234567 needs all seven digits in the text to read back exactly. The wide range lets 999
    // through, and its upper limit still fits in uint32_t.
    for (uint32_t hz : {300000u, 400000u, 2000000u, 13560000u, 27120000u, 253000000u, 999u, 1234567u}) {
        uint32_t back = 0;
        std::string why;
        ASSERT_TRUE(OptionValue::frequency(OptionValue::frequencyText(hz), 1, 4000000000u, back, why))
            << OptionValue::frequencyText(hz) << ": " << why;
        EXPECT_EQ(hz, back);
    }
    EXPECT_EQ("13.56M", OptionValue::frequencyText(13560000));
    EXPECT_EQ("400k", OptionValue::frequencyText(400000));
}
