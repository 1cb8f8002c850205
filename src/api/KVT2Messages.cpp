// Message table and code-to-text lookup of the exported interface.
#include "api/KVT2Messages.h"

#include <cstring>

#include "client/KVT2Status.h"
#include "platform/SystemError.h"
#include "platform/TextCopy.h"

namespace {

// The text of each status that has one, in rising order; every other status
// below the table's end reads "Undefined.".
struct StatusText {
    // The number is the bare status, without KVT2_STATUS_BASE. The table slot is this number plus
    // one, because slot 0 holds the banner.
    int status;
    // Points at a string literal, so the text lives as long as the program and is neither copied
    // nor freed anywhere.
    const char* text;
};

// Statuses that come in groups are written as base plus offset. With one status per fundamental
// the offset is fundamental - 1. With four harmonics or four ML states per fundamental it is 4 *
// (fundamental - 1) + (harmonic or state - 1): fundamental 2 harmonic 3 gives 4 + 2 = 6, and
// fundamental 3 state 2 gives 8 + 1 = 9. e_vcerrUnknown stands before e_vcerrSuccess, so the
// rising order makes success a nonzero status. A new entry must go in at its numeric place or the
// build stops at the checks below.
constexpr StatusText kStatusTexts[] = {
    {e_vcerrUnknown, "VelkKVT2 Error, Unknown error - host or client did not set an error code."},
    {e_vcerrSuccess, "VelkKVT2 Error, No error - successful operation."},
    {e_vcerrNotConnected, "VelkKVT2 Error, Client not connected to host."},
    {e_vcerrConnRejected, "VelkKVT2 Error, Client connection rejected by host."},
    {e_vcerrUnknownMsgId, "VelkKVT2 Error, Unknown message ID received."},
    {e_vcerrUnknownConnInst, "VelkKVT2 Error, Unknown connection instance ID received."},
    {e_vcerrUnknownService, "VelkKVT2 Error, Unknown service code received."},
    {e_vcerrUnknownClass, "VelkKVT2 Error, Unknown class ID received."},
    {e_vcerrUnknownInstance, "VelkKVT2 Error, Unknown object instance number received."},
    {e_vcerrUnknownAttribute, "VelkKVT2 Error, Unknown class attribute or method ID."},
    {e_vcerrInvalidLength, "VelkKVT2 Error, Invalid packet length."},
    {e_vcerrParse, "VelkKVT2 Error, Invalid packet data received - unable to parse."},
    {e_vcerrIntegrity, "VelkKVT2 Error, Corrupted data section (invalid data integrity value)."},
    {e_vcerrAccess, "VelkKVT2 Error, Client does not have proper access rights."},
    {e_vcerrUnsolicitedResponse, "VelkKVT2 Error, Received a response for a command that was not sent."},
    {e_vcerrParamRange, "VelkKVT2 Error, Invalid parameter value (out-of-range)."},
    {e_vcerrNoRoom, "VelkKVT2 Error, Not enough room to store request data."},
    {e_vcerrProtocolUnsupported, "VelkKVT2 Error, Client protocol is not supported by host."},
    {e_vcerrFatal, "VelkKVT2 Error, Fatal error occurred internal to the host or client."},
    {e_vcerrNoMemory, "VelkKVT2 Error, Not enough memory to complete allocation command."},
    {e_vcerrNotImplemented, "VelkKVT2 Error, The service code is known but not implemented."},
    {e_vcerrNotAllowed, "VelkKVT2 Error, The service code is known but not allowed."},
    {e_vcerrNotIdentified, "VelkKVT2 Error, The client did not identify itself to the host."},
    {e_vcerrNoData, "VelkKVT2 Error, No data available for data poll request."},
    {e_vcerrInterruptSync, "VelkKVT2 Error, Interrupt out-of-sync."},
    {e_vcerrTimeout, "VelkKVT2 Error, Operation time-out."},
    {e_vcerrCommFailure, "VelkKVT2 Error, Low-level communications failure (i.e. socket read/write error)."},
    {e_vcerrFileIO, "VelkKVT2 Error, I/O file read/write error."},
    {e_vcerrUnsupportedFeature, "VelkKVT2 Error, Unsupported feature for a specific model."},
    {e_vcerrBadArgument, "VelkKVT2 Error, Invalid function call argument."},
    {e_vcerrBadHandle, "VelkKVT2 Error, Invalid DLL handle."},
    {e_vcerrBadIsAuto, "VelkKVT2 Error, Invalid AGC setting."},
    {e_vcerrBadCurrentAtten, "VelkKVT2 Error, Invalid current attenuation."},
    {e_vcerrBadVoltageAtten, "VelkKVT2 Error, Invalid voltage attenuation."},
    {e_vcerrBadResetDelay, "VelkKVT2 Error, Invalid attenuation reset delay."},
    {e_vcerrBadNumFunds, "VelkKVT2 Error, Invalid number of fundamentals."},
    {e_vcerrBadFreq, "VelkKVT2 Error, Fundamental 1 frequency out of range."},
    {e_vcerrBadFreq + 1, "VelkKVT2 Error, Fundamental 2 frequency out of range."},
    {e_vcerrBadFreq + 2, "VelkKVT2 Error, Fundamental 3 frequency out of range."},
    {e_vcerrBadHarmSel, "VelkKVT2 Error, Fundamental 1 invalid harmonic 1."},
    {e_vcerrBadHarmSel + 1, "VelkKVT2 Error, Fundamental 1 invalid harmonic 2."},
    {e_vcerrBadHarmSel + 2, "VelkKVT2 Error, Fundamental 1 invalid harmonic 3."},
    {e_vcerrBadHarmSel + 3, "VelkKVT2 Error, Fundamental 1 invalid harmonic 4."},
    {e_vcerrBadHarmSel + 4, "VelkKVT2 Error, Fundamental 2 invalid harmonic 1."},
    {e_vcerrBadHarmSel + 5, "VelkKVT2 Error, Fundamental 2 invalid harmonic 2."},
    {e_vcerrBadHarmSel + 6, "VelkKVT2 Error, Fundamental 2 invalid harmonic 3."},
    {e_vcerrBadHarmSel + 7, "VelkKVT2 Error, Fundamental 2 invalid harmonic 4."},
    {e_vcerrBadHarmSel + 8, "VelkKVT2 Error, Fundamental 3 invalid harmonic 1."},
    {e_vcerrBadHarmSel + 9, "VelkKVT2 Error, Fundamental 3 invalid harmonic 2."},
    {e_vcerrBadHarmSel + 10, "VelkKVT2 Error, Fundamental 3 invalid harmonic 3."},
    {e_vcerrBadHarmSel + 11, "VelkKVT2 Error, Fundamental 3 invalid harmonic 4."},
    {e_vcerrHarmTooHigh, "VelkKVT2 Error, Fundamental 1 harmonic 1 frequency out of range."},
    {e_vcerrHarmTooHigh + 1, "VelkKVT2 Error, Fundamental 1 harmonic 2 frequency out of range."},
    {e_vcerrHarmTooHigh + 2, "VelkKVT2 Error, Fundamental 1 harmonic 3 frequency out of range."},
    {e_vcerrHarmTooHigh + 3, "VelkKVT2 Error, Fundamental 1 harmonic 4 frequency out of range."},
    {e_vcerrHarmTooHigh + 4, "VelkKVT2 Error, Fundamental 2 harmonic 1 frequency out of range."},
    {e_vcerrHarmTooHigh + 5, "VelkKVT2 Error, Fundamental 2 harmonic 2 frequency out of range."},
    {e_vcerrHarmTooHigh + 6, "VelkKVT2 Error, Fundamental 2 harmonic 3 frequency out of range."},
    {e_vcerrHarmTooHigh + 7, "VelkKVT2 Error, Fundamental 2 harmonic 4 frequency out of range."},
    {e_vcerrHarmTooHigh + 8, "VelkKVT2 Error, Fundamental 3 harmonic 1 frequency out of range."},
    {e_vcerrHarmTooHigh + 9, "VelkKVT2 Error, Fundamental 3 harmonic 2 frequency out of range."},
    {e_vcerrHarmTooHigh + 10, "VelkKVT2 Error, Fundamental 3 harmonic 3 frequency out of range."},
    {e_vcerrHarmTooHigh + 11, "VelkKVT2 Error, Fundamental 3 harmonic 4 frequency out of range."},
    {e_vcerrBadIMF2, "VelkKVT2 Error, Fundamental 1 invalid secondary fundamental for IMD."},
    {e_vcerrBadIMF2 + 1, "VelkKVT2 Error, Fundamental 2 invalid secondary fundamental for IMD."},
    {e_vcerrBadIMF2 + 2, "VelkKVT2 Error, Fundamental 3 invalid secondary fundamental for IMD."},
    {e_vcerrBadIMSel, "VelkKVT2 Error, Fundamental 1 invalid IMD selection."},
    {e_vcerrBadIMSel + 1, "VelkKVT2 Error, Fundamental 2 invalid IMD selection."},
    {e_vcerrBadIMSel + 2, "VelkKVT2 Error, Fundamental 3 invalid IMD selection."},
    {e_vcerrImdOutOfRange, "VelkKVT2 Error, Fundamental 1 IMD frequency out of range."},
    {e_vcerrImdOutOfRange + 1, "VelkKVT2 Error, Fundamental 2 IMD frequency out of range."},
    {e_vcerrImdOutOfRange + 2, "VelkKVT2 Error, Fundamental 3 IMD frequency out of range."},
    {e_vcerrBadDetFilter, "VelkKVT2 Error, Fundamental 1 invalid detection filter."},
    {e_vcerrBadDetFilter + 1, "VelkKVT2 Error, Fundamental 2 invalid detection filter."},
    {e_vcerrBadDetFilter + 2, "VelkKVT2 Error, Fundamental 3 invalid detection filter."},
    {e_vcerrBadMeasMode, "VelkKVT2 Error, Fundamental 1 invalid measurement mode."},
    {e_vcerrBadMeasMode + 1, "VelkKVT2 Error, Fundamental 2 invalid measurement mode."},
    {e_vcerrBadMeasMode + 2, "VelkKVT2 Error, Fundamental 3 invalid measurement mode."},
    {e_vcerrBadTrackingMode, "VelkKVT2 Error, Fundamental 1 invalid tracking mode."},
    {e_vcerrBadTrackingMode + 1, "VelkKVT2 Error, Fundamental 2 invalid tracking mode."},
    {e_vcerrBadTrackingMode + 2, "VelkKVT2 Error, Fundamental 3 invalid tracking mode."},
    {e_vcerrBadViTrackSel, "VelkKVT2 Error, Fundamental 1 invalid signal tracking specifier."},
    {e_vcerrBadViTrackSel + 1, "VelkKVT2 Error, Fundamental 2 invalid signal tracking specifier."},
    {e_vcerrBadViTrackSel + 2, "VelkKVT2 Error, Fundamental 3 invalid signal tracking specifier."},
    {e_vcerrBadINoise, "VelkKVT2 Error, Fundamental 1 current noise level out of range."},
    {e_vcerrBadINoise + 1, "VelkKVT2 Error, Fundamental 2 current noise level out of range."},
    {e_vcerrBadINoise + 2, "VelkKVT2 Error, Fundamental 3 current noise level out of range."},
    {e_vcerrBadVNoise, "VelkKVT2 Error, Fundamental 1 voltage noise level out of range."},
    {e_vcerrBadVNoise + 1, "VelkKVT2 Error, Fundamental 2 voltage noise level out of range."},
    {e_vcerrBadVNoise + 2, "VelkKVT2 Error, Fundamental 3 voltage noise level out of range."},
    {e_vcerrBadStateFreq, "VelkKVT2 Error, ML Fundamental 1 State 1 seed frequency out of range."},
    {e_vcerrBadStateFreq + 1, "VelkKVT2 Error, ML Fundamental 1 State 2 seed frequency out of range."},
    {e_vcerrBadStateFreq + 2, "VelkKVT2 Error, ML Fundamental 1 State 3 seed frequency out of range."},
    {e_vcerrBadStateFreq + 3, "VelkKVT2 Error, ML Fundamental 1 State 4 seed frequency out of range."},
    {e_vcerrBadStateFreq + 4, "VelkKVT2 Error, ML Fundamental 2 State 1 seed frequency out of range."},
    {e_vcerrBadStateFreq + 5, "VelkKVT2 Error, ML Fundamental 2 State 2 seed frequency out of range."},
    {e_vcerrBadStateFreq + 6, "VelkKVT2 Error, ML Fundamental 2 State 3 seed frequency out of range."},
    {e_vcerrBadStateFreq + 7, "VelkKVT2 Error, ML Fundamental 2 State 4 seed frequency out of range."},
    {e_vcerrBadStateFreq + 8, "VelkKVT2 Error, ML Fundamental 3 State 1 seed frequency out of range."},
    {e_vcerrBadStateFreq + 9, "VelkKVT2 Error, ML Fundamental 3 State 2 seed frequency out of range."},
    {e_vcerrBadStateFreq + 10, "VelkKVT2 Error, ML Fundamental 3 State 3 seed frequency out of range."},
    {e_vcerrBadStateFreq + 11, "VelkKVT2 Error, ML Fundamental 3 State 4 seed frequency out of range."},
    {e_vcerrBadNumStates, "VelkKVT2 Error, ML invalid number of states."},
    {e_vcerrStateOverlap, "VelkKVT2 Error, ML State 1 delay too small for the selected detection filter."},
    {e_vcerrStateOverlap + 1, "VelkKVT2 Error, ML State 2 delay too small for the selected detection filter."},
    {e_vcerrStateOverlap + 2, "VelkKVT2 Error, ML State 3 delay too small for the selected detection filter."},
    {e_vcerrStateOverlap + 3, "VelkKVT2 Error, ML State 4 delay too small for the selected detection filter."},
    {e_vcerrStateDelayHigh, "VelkKVT2 Error, ML State 1 delay too big for the selected detection filter."},
    {e_vcerrStateDelayHigh + 1, "VelkKVT2 Error, ML State 2 delay too big for the selected detection filter."},
    {e_vcerrStateDelayHigh + 2, "VelkKVT2 Error, ML State 3 delay too big for the selected detection filter."},
    {e_vcerrStateDelayHigh + 3, "VelkKVT2 Error, ML State 4 delay too big for the selected detection filter."},
    {e_vcerrStateDurShort, "VelkKVT2 Error, ML State 1 duration too short for the selected detection filter."},
    {e_vcerrStateDurShort + 1, "VelkKVT2 Error, ML State 2 duration too short for the selected detection filter."},
    {e_vcerrStateDurShort + 2, "VelkKVT2 Error, ML State 3 duration too short for the selected detection filter."},
    {e_vcerrStateDurShort + 3, "VelkKVT2 Error, ML State 4 duration too short for the selected detection filter."},
    {e_vcerrStateDurLong, "VelkKVT2 Error, ML State 1 duration too long for the selected detection filter."},
    {e_vcerrStateDurLong + 1, "VelkKVT2 Error, ML State 2 duration too long for the selected detection filter."},
    {e_vcerrStateDurLong + 2, "VelkKVT2 Error, ML State 3 duration too long for the selected detection filter."},
    {e_vcerrStateDurLong + 3, "VelkKVT2 Error, ML State 4 duration too long for the selected detection filter."},
    {e_vcerrPeriodShort, "VelkKVT2 Error, ML Pulse period too short."},
    {e_vcerrPeriodRange, "VelkKVT2 Error, ML Pulse period out of range."},
    {e_vcerrBadComponent, "VelkKVT2 Error, Invalid component ID."},
    {e_vcerrTooManyComponents,
     "VelkKVT2 Error, The number of frequency components exceeds the maximum (6 or 12 depending on the fpga "
     "configuration) frequency components."},
    {e_vcerrBadPulseSyncDelay, "VelkKVT2 Error, Pulse trigger delay out of range."},
    {e_vcerrBadUpdateRate, "VelkKVT2 Error, Data update rate out of range."},
    {e_vcerrStdCfgNotInit,
     "VelkKVT2 Error, Std configuration not initialized. Please call kvt2dll_initStdConfig to initialize the "
     "configuration."},
    {e_vcerrBadWinSize, "VelkKVT2 Error, Invalid average window size."},
    {e_vcerrTooManyMeasurements,
     "VelkKVT2 Error, The maximum number of measurements (20) that can be reported via the API has been exceeded."},
};

// The revision in the banner, "MAJOR.MINOR (build BUILD)", from the public header.
#define KVT2_TEXT_(x) #x
// The extra step is needed because # takes its argument unexpanded: KVT2_TEXT_ alone would give
// the macro's name as text, while passing through KVT2_TEXT first replaces the name by its value.
#define KVT2_TEXT(x) KVT2_TEXT_(x)
// Neighbouring string literals are joined by the compiler, so this yields a single literal. With
// major 3, minor 1 and build 7 it would read "3.1 (build 7)". The helper macros are expanded where
// this one is used, so they may be undefined only after the banner.
#define KVT2_REVISION_TEXT \
    KVT2_TEXT(KVT2_LIBRARY_MAJOR) "." KVT2_TEXT(KVT2_LIBRARY_MINOR) " (build " KVT2_TEXT(KVT2_LIBRARY_BUILD) ")"
// Goes into table index 0, the one slot that belongs to no status. A code equal to kTableBase
// therefore reads as this line and not as an error text.
constexpr const char* kBanner =
    "VelkKVT2API " KVT2_REVISION_TEXT ": interface library of the KVT2 RF measurement instrument.";
#undef KVT2_REVISION_TEXT
#undef KVT2_TEXT
#undef KVT2_TEXT_
// One shared literal for every slot without a text of its own, and also the answer to an
// out-of-range lookup, since the last slot keeps it.
constexpr const char* kUndefined = "VelkKVT2 Error, Undefined.";

// Statuses run from 0 to kCount - 2: table index 0 is the banner and index
// status + 1 the text of that status.
constexpr int kLastStatus = KVT2Messages::kCount - 2;

// Runs in the compiler as the condition of the static_assert below, so a misplaced entry costs
// nothing at run time and cannot get into a built library.
constexpr bool statusesRiseWithinTable() {
    // Starting one below the lowest valid status lets a first entry of 0 pass and makes a negative
    // one fail.
    int previous = -1;
    for (const StatusText& e : kStatusTexts) {
        // The <= refuses duplicates as well as a falling order. The upper limit guards the write
        // in buildTable: with kCount at 141, status 139 lands in index 140, the last slot, while
        // status 140 would land one past the end.
        if (e.status <= previous || e.status > kLastStatus) {
            return false;
        }
        // Comparing neighbours is enough: if each status is greater than the one before it, no two
        // entries anywhere in the table can be equal.
        previous = e.status;
    }
    // Reached only when no entry broke a rule.
    return true;
}
// buildTable relies on this check and has none of its own. Without it, a status entered twice
// would silently keep only the later text.
static_assert(statusesRiseWithinTable(), "one text per status, in rising order, within the table");
// The public header's last return value is one past the library's last
// status with a text of its own: that return value reads "Undefined.".
static_assert(e_vcerrLastLibraryStatus == kLastStatus - 1, "KVT2_STATUS_LAST follows the last library status");
// The sizeof quotient is the number of entries, so this looks at the last one, which by the rising
// order has the highest status. Together with the assertion above, it means that status
// kLastStatus has no entry and index kCount - 1 stays "Undefined.", which the fallback in textAt
// and forStatus depends on.
static_assert(kStatusTexts[sizeof kStatusTexts / sizeof kStatusTexts[0] - 1].status == e_vcerrLastLibraryStatus,
              "the last status has a text");

// The array is wrapped in a struct because a function cannot return a plain array, and buildTable
// has to hand back the whole table by value.
struct MessageTable {
    const char* text[KVT2Messages::kCount];
};

// Turns the sparse status list into a dense array, so that a lookup is a single index step with no
// search. The order matters: the default goes into the slots first, and the real texts then
// overwrite it.
constexpr MessageTable buildTable() {
    // The braces set every pointer to null, as constexpr functions before C++20 do not allow an
    // uninitialized local. The steps below then replace all of them, so no null is left for a
    // caller to meet.
    MessageTable t{};
    t.text[0] = kBanner;
    // Starts at 1 to leave the banner in slot 0 untouched.
    for (int i = 1; i < KVT2Messages::kCount; ++i) {
        t.text[i] = kUndefined;
    }
    for (const StatusText& e : kStatusTexts) {
        // Shifts past the banner: status 0 goes to index 1, and the last library status, kCount -
        // 3 or 138, goes to index 139.
        t.text[e.status + 1] = e.text;
    }
    return t;
}

// Being constexpr, the table is complete before any code runs, so it can be read during static
// initialization elsewhere, and it needs no lock because nothing writes to it.
constexpr MessageTable kMessages = buildTable();

}  // namespace

// The result is never null and points into constant storage: the caller must neither change nor
// free it, and may keep it.
const char* KVT2Messages::textAt(int index) {
    // Both ends lead to the last slot, so -1 and 141 alike give index 140 and its "Undefined."
    // text. A negative index does not fall back to the banner.
    if (index < 0 || index >= kCount) {
        index = kCount - 1;
    }
    return kMessages.text[index];
}

// Goes through the full return value instead of indexing with status + 1, so a status and its
// return value find their text by the same base arithmetic as getLastError uses.
const char* KVT2Messages::forStatus(int status) {
    // Computed in a wider type so no status can overflow the sum.
    long long code = static_cast<long long>(KVT2_STATUS_BASE) + status;
    // The range is tested while the value is still wide. Leaving it to textAt would not do,
    // because narrowing a huge difference to int could turn it into a valid-looking index.
    if (code < kTableBase || code > kLastCode) {
        return textAt(kCount - 1);
    }
    // The check above limits the difference to 0..kCount - 1, so the cast loses nothing.
    return textAt(static_cast<int>(code - kTableBase));
}

// The code field is both input and output: a clamped code, or the system error fetched for code 0,
// is written back, so the caller's struct ends up with the code that its text describes.
int KVT2Messages::getLastError(KVT2_ErrorInfo* info) {
    if (info == nullptr) {
        return -1;
    }
    // Signed comparison: negative codes are system codes and pass unchanged.
    if (info->code > kLastCode) {
        // Keeps the index computed further down inside the table. Any larger code, say kLastCode +
        // 5, is reported to the caller as kLastCode.
        info->code = kLastCode;
    }
    // Clears the whole buffer, so nothing of an earlier message remains behind a shorter new one.
    // The size comes from the array member itself and follows the header if that changes.
    std::memset(info->text, 0, sizeof info->text);
    // Tested after the first clamp, which cannot produce 0 because kLastCode is far above it.
    // Should the thread have no error recorded, the code stays 0 and is looked up as system code
    // 0.
    if (info->code == 0) {
        // A system code with its top bit set, such as 0x80004005, becomes negative in the signed
        // field. It then stays below both limits and takes the system branch.
        info->code = static_cast<int32_t>(SystemError::getLast());
        // The clamp is repeated because the code has just been replaced and the first one saw only
        // the caller's 0.
        if (info->code > kLastCode) {
            info->code = kLastCode;
        }
    }
    // From here the code is at most kLastCode on either path. Only the lower limit is left to
    // test, and it separates the library's codes from the system's.
    if (info->code >= kTableBase) {
        // For example, code 0x2000005 gives index 5, the slot of status 4. The index is already
        // within 0..kCount - 1 here, so the fallback in textAt is not used.
        const char* text = textAt(info->code - kTableBase);
        copyText(info->text, sizeof info->text, text);
    } else {
        // The cast back to unsigned restores the bit pattern of a code that was stored as
        // negative, so 0x80004005 is looked up as that same value.
        SystemError::messageText(static_cast<uint32_t>(info->code), info->text, static_cast<int>(sizeof info->text));
        // Ends the text within the array however much of it was filled. At worst this costs a
        // full-length message its last character.
        info->text[sizeof info->text - 1] = '\0';
    }
    // Equals the field just written, so a caller may use either. It can differ from the code
    // passed in, after a clamp or when 0 was passed.
    return info->code;
}
