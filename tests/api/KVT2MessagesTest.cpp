// Message table and kvt2dll_getLastError's code-to-text rules.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <string>

#include "VelkKVT2API.h"
#include "api/KVT2Messages.h"
#include "platform/SystemError.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The system's own text for a code, taken from the system rather than from
// the library: the C library's strerror (Windows: the system message table).
// Codes the system has no text for ("Unknown error ...") have none.
std::string systemText(int code) {
    // Code 0 is settled before the system is asked, because strerror(0) returns a success text
    // rather than nothing.
    if (code == 0) return "";
#ifdef _WIN32
    // The buffer starts zeroed and the call is told it is one byte shorter, so the text ends in a
    // zero byte even when it fills the space.
    char text[256] = {};
    const DWORD n =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(code),
                         MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text - 1, nullptr);
    return n == 0 ? std::string() : std::string(text);
#else
    // The text is copied into a string at once, since strerror may reuse its buffer on a later
    // call.
    const std::string text = std::strerror(code);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test. glibc puts the number behind these words, which is why the whole text cannot be
    // compared.
    return text.rfind("Unknown error", 0) == 0 ? std::string() : text;
#endif
}

// Kept out of the expected texts and added at each comparison. The banner and the system's own
// texts must come back without it.
const std::string kPrefix = "VelkKVT2 Error, ";

// The texts, rebuilt independently of the table: the regular families from
// their pattern, everything else spelled out.
std::map<int, std::string> expectedTexts() {
    // Keys are statuses, not table indexes: the text for status s sits at index s + 1, because
    // index 0 holds the banner. Statuses missing from this list are filled in by the loops below,
    // and together they must cover 0 to 139 without a gap.
    std::map<int, std::string> t = {
        {0, "Unknown error - host or client did not set an error code."},
        {1, "No error - successful operation."},
        {2, "Client not connected to host."},
        {3, "Client connection rejected by host."},
        {4, "Unknown message ID received."},
        {5, "Unknown connection instance ID received."},
        {6, "Unknown service code received."},
        {7, "Unknown class ID received."},
        {8, "Unknown object instance number received."},
        {9, "Unknown class attribute or method ID."},
        {10, "Invalid packet length."},
        {11, "Invalid packet data received - unable to parse."},
        {12, "Corrupted data section (invalid data integrity value)."},
        {13, "Client does not have proper access rights."},
        {14, "Received a response for a command that was not sent."},
        {15, "Invalid parameter value (out-of-range)."},
        {16, "Not enough room to store request data."},
        {17, "Client protocol is not supported by host."},
        {18, "Fatal error occurred internal to the host or client."},
        {19, "Not enough memory to complete allocation command."},
        {20, "The service code is known but not implemented."},
        {21, "The service code is known but not allowed."},
        {22, "The client did not identify itself to the host."},
        {23, "No data available for data poll request."},
        {24, "Interrupt out-of-sync."},
        {25, "Operation time-out."},
        {26, "Low-level communications failure (i.e. socket read/write error)."},
        {32, "I/O file read/write error."},
        {33, "Unsupported feature for a specific model."},
        {40, "Invalid function call argument."},
        {41, "Invalid DLL handle."},
        {42, "Invalid AGC setting."},
        {43, "Invalid current attenuation."},
        {44, "Invalid voltage attenuation."},
        {45, "Invalid attenuation reset delay."},
        {46, "Invalid number of fundamentals."},
        {113, "ML invalid number of states."},
        {130, "ML Pulse period too short."},
        {131, "ML Pulse period out of range."},
        {132, "Invalid component ID."},
        {133,
         "The number of frequency components exceeds the maximum (6 or 12 depending on the fpga "
         "configuration) frequency components."},
        {134, "Pulse trigger delay out of range."},
        {135, "Data update rate out of range."},
        {136,
         "Std configuration not initialized. Please call kvt2dll_initStdConfig to initialize the "
         "configuration."},
        {137, "Invalid average window size."},
        {138, "The maximum number of measurements (20) that can be reported via the API has been exceeded."},
        {139, "Undefined."},
    };
    // These statuses lie between the spelled-out ones and share one text. They still need entries,
    // because the size check in the first test counts them.
    for (int s : {27, 28, 29, 30, 31, 34, 35, 36, 37, 38, 39}) {
        t[s] = "Undefined.";
    }
    auto f = [](int n) { return "Fundamental " + std::to_string(n); };
    // Each family of three starts one past its base number. With n = 2 the frequency text lands on
    // 46 + 2 = 48 and the IMD selection text on 76 + 2 = 78. The bases are 3 apart from 73 to 97,
    // so these nine families fill 74 to 100 without overlapping.
    for (int n = 1; n <= 3; ++n) {
        t[46 + n] = f(n) + " frequency out of range.";
        t[73 + n] = f(n) + " invalid secondary fundamental for IMD.";
        t[76 + n] = f(n) + " invalid IMD selection.";
        t[79 + n] = f(n) + " IMD frequency out of range.";
        t[82 + n] = f(n) + " invalid detection filter.";
        t[85 + n] = f(n) + " invalid measurement mode.";
        t[88 + n] = f(n) + " invalid tracking mode.";
        t[91 + n] = f(n) + " invalid signal tracking specifier.";
        t[94 + n] = f(n) + " current noise level out of range.";
        t[97 + n] = f(n) + " voltage noise level out of range.";
        for (int h = 1; h <= 4; ++h) {
            // Four harmonics per fundamental, stored fundamental by fundamental. For n = 2 and h =
            // 3 this is 49 + 4 + 3 = 56, and the matching frequency text below is 61 + 4 + 3 = 68.
            // The two blocks cover 50 to 61 and 62 to 73.
            t[49 + (n - 1) * 4 + h] = f(n) + " invalid harmonic " + std::to_string(h) + ".";
            t[61 + (n - 1) * 4 + h] = f(n) + " harmonic " + std::to_string(h) + " frequency out of range.";
        }
        for (int s = 1; s <= 4; ++s) {
            // Same layout with states in place of harmonics: n = 3, s = 1 gives 100 + 8 + 1 = 109.
            // The block ends at 112, right before the spelled-out 113.
            t[100 + (n - 1) * 4 + s] = "ML " + f(n) + " State " + std::to_string(s) + " seed frequency out of range.";
        }
    }
    // These families depend on the state alone, so their bases are 4 apart. State 2 gives 115,
    // 119, 123 and 127, and the last entry, 129, meets the spelled-out 130.
    for (int s = 1; s <= 4; ++s) {
        std::string st = "ML State " + std::to_string(s);
        t[113 + s] = st + " delay too small for the selected detection filter.";
        t[117 + s] = st + " delay too big for the selected detection filter.";
        t[121 + s] = st + " duration too short for the selected detection filter.";
        t[125 + s] = st + " duration too long for the selected detection filter.";
    }
    return t;
}

// Runs one code through kvt2dll_getLastError and hands back the text. The optional outputs
// separate the return value from the code left in the record, because the library may replace the
// code it was given.
std::string lastErrorText(int code, int* returned = nullptr, int* codeAfter = nullptr) {
    KVT2_ErrorInfo info;
    // The record is filled with a non-zero byte first, so a terminator or a code that the library
    // fails to write cannot look right by chance.
    std::memset(&info, 0x5A, sizeof info);
    info.code = code;
    int r = kvt2dll_getLastError(&info);
    if (returned) *returned = r;
    if (codeAfter) *codeAfter = info.code;
    // Checked before the text is read as a C string. The last byte must be zero for messages of
    // any length.
    EXPECT_EQ(info.text[255], '\0');
    return std::string(info.text);
}

}  // namespace

TEST(KVT2Messages, EveryStatusHasItsTextAtIndexStatusPlusOne) {
    auto expected = expectedTexts();
    // 140 statuses plus the banner make the 141 table entries. If either number changes, the loop
    // below no longer covers the whole table.
    ASSERT_EQ(expected.size(), 140u);
    ASSERT_EQ(KVT2Messages::kCount, 141);
    for (const auto& [status, text] : expected) {
        SCOPED_TRACE(status);
        EXPECT_EQ(std::string(KVT2Messages::textAt(status + 1)), kPrefix + text);
        EXPECT_EQ(std::string(KVT2Messages::forStatus(status)), kPrefix + text);
        // Goes through the exported function as well, so the offset between a return code and its
        // status is checked together with the table. Code 0x2000002, for example, is status 1 and
        // table index 2.
        EXPECT_EQ(lastErrorText(KVT2_STATUS_BASE + status), kPrefix + text);
    }
}

TEST(KVT2Messages, BannerIsTheOnlyTextWithoutTheErrorPrefix) {
    std::string banner = KVT2Messages::textAt(0);
    // A result other than 0 means that the banner does not begin with the prefix; the prefix may
    // be absent altogether.
    EXPECT_NE(banner.rfind(kPrefix, 0), 0u);
    EXPECT_NE(banner.find("VelkKVT2API"), std::string::npos);
    // Leaves room for the terminator, so the banner is not cut when it is copied into the record's
    // text.
    EXPECT_LT(banner.size(), 256u);
    int r = 0;
    // 0x2000000 is the lowest library code and stands for index 0, one below the code of status 0.
    EXPECT_EQ(lastErrorText(0x2000000, &r), banner);
    EXPECT_EQ(r, 0x2000000);
}

TEST(KVT2Messages, LibraryCodesAreClampedToTheLastEntry) {
    struct Case {
        const char* what;
        int code;
        int expectCode;
        // The offset from 0x2000000 is the table index. 0x8C is 140, the last entry, while 0x8D is
        // 141 and already past the end. Several statuses read "Undefined.", so the text alone
        // cannot show which entry was used; the expected code pins it down.
        std::string text;
    } cases[] = {
        {"success", 0x2000002, 0x2000002, kPrefix + "No error - successful operation."},
        {"last entry itself", 0x200008C, 0x200008C, kPrefix + "Undefined."},
        {"one past the table", 0x200008D, 0x200008C, kPrefix + "Undefined."},
        {"far past the table", 0x3000000, 0x200008C, kPrefix + "Undefined."},
        {"largest int", INT_MAX, 0x200008C, kPrefix + "Undefined."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int r = 0;
        int after = 0;
        EXPECT_EQ(lastErrorText(c.code, &r, &after), c.text);
        EXPECT_EQ(r, c.expectCode);
        // The clamped code is also written back into the record, so a caller sees the same value
        // in both places.
        EXPECT_EQ(after, c.expectCode);
    }
}

TEST(KVT2Messages, CodeZeroTakesTheThreadsLastSystemErrorAndItsSystemText) {
    // Fetched before setLast, so that no text lookup of the test's own runs between setting the
    // last error and reading it.
    const std::string system40 = systemText(40);
#ifndef _WIN32
    // ELOOP's text; Windows has no message for 40, and the text stays empty.
    ASSERT_FALSE(system40.empty());
#endif
    SystemError::setLast(40);
    int r = 0;
    int after = 0;
    std::string text = lastErrorText(0, &r, &after);
    EXPECT_EQ(r, 40);
    EXPECT_EQ(after, 40);
    // The system's text for 40, not the library's "Invalid function call argument."
    EXPECT_EQ(text, system40);
    EXPECT_EQ(text.find("VelkKVT2"), std::string::npos);

    // A last error that is itself a library return value gets the library's text.
    SystemError::setLast(0x2000003);
    EXPECT_EQ(lastErrorText(0, &r), kPrefix + "Client not connected to host.");
    EXPECT_EQ(r, 0x2000003);
    // A last error goes through the same clamp as a code passed in directly, and ends at
    // 0x200008C.
    SystemError::setLast(0x7FFFFFFF);
    EXPECT_EQ(lastErrorText(0, &r), kPrefix + "Undefined.");
    EXPECT_EQ(r, 0x200008C);
    // Clears the value so that it does not reach a later test on this thread.
    SystemError::setLast(0);
}

TEST(KVT2Messages, OtherCodesAreSystemCodes) {
    struct Case {
        const char* what;
        int code;
        std::string text;
    } cases[] = {
        {"small errno-range code", 2, systemText(2)},
        {"below the library range", 0x1FFFFFF, systemText(0x1FFFFFF)},
        {"minus one", -1, systemText(-1)},
        {"most negative", INT_MIN, systemText(INT_MIN)},
    };
    // Without a text for code 2, each case could pass by comparing two empty strings. The other
    // codes may well have none.
    ASSERT_FALSE(cases[0].text.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int r = 0;
        int after = 0;
        EXPECT_EQ(lastErrorText(c.code, &r, &after), c.text);
        EXPECT_EQ(r, c.code);
        EXPECT_EQ(after, c.code);
    }
}

TEST(KVT2Messages, TextIsZeroFilledBehindTheMessage) {
    KVT2_ErrorInfo info;
    // With 0x7F in each byte, anything the library leaves unwritten behind the message shows up as
    // non-zero.
    std::memset(&info, 0x7F, sizeof info);
    info.code = 0x2000002;
    kvt2dll_getLastError(&info);
    size_t len = std::strlen(info.text);
    for (size_t i = len; i < sizeof info.text; ++i) {
        ASSERT_EQ(info.text[i], '\0') << "byte " << i;
    }
}

TEST(KVT2Messages, NullRecordGivesMinusOne) {
    // A record that holds code -1 also returns -1, as the system code cases show, so the return
    // value alone does not tell a caller that the pointer was null.
    EXPECT_EQ(kvt2dll_getLastError(nullptr), -1);
}
