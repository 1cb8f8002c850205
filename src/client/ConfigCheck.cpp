// The configuration checks of the instrument client.
#include "client/ConfigCheck.h"

#include <cstddef>

#include "client/KVT2Status.h"
#include "device/HarmonicNumbering.h"

namespace {

// Limits of the configuration records.
constexpr uint8_t kAllowedAttens[] = {0, 6, 12, 18, 24, 30};
constexpr uint8_t kAllowedResetDelays[] = {1, 2, 4, 10, 20, 40, 100};
constexpr uint32_t kMaxPulseSyncDelay = 500000;
constexpr uint32_t kMinUpdateRate = ConfigCheck::kMinUpdateRate;
constexpr uint32_t kMinUpdateRateSerial = 20;
constexpr uint32_t kMaxUpdateRate = 600000;
constexpr uint64_t kMaxMeasurements = 20;
constexpr uint32_t kMaxStateTime = 500000;
constexpr uint32_t kMinPulsePeriod = 20;
constexpr uint32_t kMaxPulsePeriod = 1000000;
constexpr uint32_t kDetFilter0MinFreq = 1000000;
constexpr uint32_t kMaxDetFilter = 3;
constexpr uint32_t kMaxMeasMode = 2;
constexpr uint32_t kPulsedMode = ConfigCheck::kPulsedMode;
constexpr uint32_t kMaxTrackingMode = 1;
constexpr uint32_t kMaxViTrackSel = 2;
constexpr uint32_t kMaxIMSel = 3;
constexpr double kMaxINoise = 0.1;
constexpr float kMaxVNoise = 5.0f;
// Added to the filter time of a pulsed fundamental, so filter 2 with its 131 needs states of at
// least 136.
constexpr uint32_t kStateMargin = 5;
// HarmSel[k - 1] is selection k (HarmonicNumbering).
constexpr int kNumHarmSel = HarmonicNumbering::kLastSelection;
static_assert(sizeof(KVT2_Fundamental::HarmSel) / sizeof(KVT2_Fundamental::HarmSel[0]) == kNumHarmSel,
              "one HarmSel element per harmonic selection");

// Detection filter time: the shortest state duration each filter 0..3
// allows; other filters are refused before it is asked.
constexpr uint32_t kFilterTimes[kMaxDetFilter + 1] = {2, 16, 131, 1048};

uint32_t filterTime(uint32_t detFilter) {
    return detFilter <= kMaxDetFilter ? kFilterTimes[detFilter] : kFilterTimes[0];
}

// The callers pass sizeof of the list as n, which equals its element count only because the
// elements are single bytes.
bool isOneOf(uint8_t v, const uint8_t* list, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (list[i] == v) return true;
    return false;
}

}  // namespace

// Returns at the first violation, so the order of the checks decides which status a record with
// several violations gets. Later steps rely on earlier ones: the range of NumFunds bounds the
// index i into f.
int ConfigCheck::stdConfig(const KVT2_StdConfig* h, const KVT2_Fundamental* f, const KVT2_State* s,
                           const ConfigLimits& limits, bool serial, uint32_t* minDurationOut) {
    const uint32_t minFreq = limits.minFreq;
    const uint32_t maxFreq = limits.maxFreq;
    const int maxComponents = limits.maxComponents;
    if (minDurationOut) *minDurationOut = 0;
    if (h == nullptr || f == nullptr || s == nullptr) return e_vcerrBadArgument;

    if (h->NumFunds < 1 || h->NumFunds > static_cast<uint32_t>(KVT2_NUM_FUNDAMENTALS)) return e_vcerrBadNumFunds;
    const int numFunds = static_cast<int>(h->NumFunds);
    if (h->PulseSyncDelay > kMaxPulseSyncDelay) return e_vcerrBadPulseSyncDelay;
    const uint32_t minRate = serial ? kMinUpdateRateSerial : kMinUpdateRate;
    if (h->DataUpdateRate < minRate || h->DataUpdateRate > kMaxUpdateRate) return e_vcerrBadUpdateRate;

    // Frequency components and measurements per dataset.
    uint64_t components = 0;
    bool pulsed = false;
    for (int i = 0; i < numFunds; ++i) {
        // A fundamental counts once, each selected harmonic once more, and an IMSel of 1 to 3 adds
        // twice its value. With one harmonic and IMSel 2 that is 1 + 1 + 4 = 6.
        components += 1;
        for (int k = 0; k < kNumHarmSel; ++k)
            if (f[i].HarmSel[k] != 0) components += 1;
        if (f[i].IMSel >= 1 && f[i].IMSel <= kMaxIMSel) components += 2ull * f[i].IMSel;
        if (f[i].MeasMode == kPulsedMode) pulsed = true;
    }
    // One pulsed fundamental makes all components count once per state: 6 components in 3 states
    // are 18 measurements and pass the limit of 20, in 4 states they are 24 and are refused.
    // NumStates has not been range-checked yet, so the product is taken in 64 bits.
    const uint64_t states = pulsed ? h->NumStates : 1;
    if (components > static_cast<uint64_t>(maxComponents < 0 ? 0 : maxComponents)) return e_vcerrTooManyComponents;
    if (components * states > kMaxMeasurements) return e_vcerrTooManyMeasurements;

    // Intermodulation.
    for (int i = 0; i < numFunds; ++i) {
        const KVT2_Fundamental& fu = f[i];
        const uint32_t n = static_cast<uint32_t>(i + 1);
        // While IMSel is 0, IMF2 may be 0 to NumFunds + 1. Once IMSel is set, IMF2 must name
        // another fundamental in use, counted from 1, which also keeps the index IMF2 - 1 below
        // within the record.
        if (fu.IMF2 > h->NumFunds + 1) return e_vcerrBadIMF2 + i;
        if ((fu.IMSel != 0 && h->NumFunds < 2) || fu.IMSel > kMaxIMSel) return e_vcerrBadIMSel + i;
        if (fu.IMSel != 0 && (fu.IMF2 == 0 || fu.IMF2 == n || fu.IMF2 > h->NumFunds)) return e_vcerrBadIMF2 + i;
        if (fu.IMSel != 0) {
            const uint64_t k = fu.IMSel;
            const uint64_t F = fu.Freq;
            const uint64_t F2 = f[fu.IMF2 - 1].Freq;
            // Only the outermost pair F ± k x F2 is tested, as lower orders lie between them. F <
            // k x F2 comes before the subtraction, which would wrap in unsigned arithmetic. With F
            // = 100 MHz, F2 = 30 MHz and k = 2 the pair is 160 and 40 MHz.
            if (F + k * F2 > maxFreq || F < k * F2 || F - k * F2 < minFreq) return e_vcerrImdOutOfRange + i;
        }
    }

    // Each fundamental.
    for (int i = 0; i < numFunds; ++i) {
        const KVT2_Fundamental& fu = f[i];
        if (fu.Freq < minFreq || fu.Freq > maxFreq) return e_vcerrBadFreq + i;
        for (int k = 1; k <= kNumHarmSel; ++k) {
            const uint32_t sel = fu.HarmSel[k - 1];
            // The status encodes both positions: selection 3 of the second fundamental (i = 1, k =
            // 3) gives 50 + 4 + 2 = 56.
            if (sel > 1) return e_vcerrBadHarmSel + 4 * i + (k - 1);
            if (sel == 1 && static_cast<uint64_t>(HarmonicNumbering::multipleOf(k)) * fu.Freq > maxFreq)
                return e_vcerrHarmTooHigh + 4 * i + (k - 1);
        }
        // Filter 0 is accepted only from 1 MHz up; a fundamental at 500 kHz has to use filter 1, 2
        // or 3.
        if ((fu.DetFilter == 0 && fu.Freq < kDetFilter0MinFreq) || fu.DetFilter > kMaxDetFilter)
            return e_vcerrBadDetFilter + i;
        if (fu.MeasMode > kMaxMeasMode) return e_vcerrBadMeasMode + i;
        if (fu.TrackingMode > kMaxTrackingMode) return e_vcerrBadTrackingMode + i;
        if (fu.viTrackSel > kMaxViTrackSel) return e_vcerrBadViTrackSel + i;
        // Compared in double precision, so the float nearest 0.1 (a little
        // above it) is refused.
        if (fu.iNoiseLevel < 0.0f || static_cast<double>(fu.iNoiseLevel) > kMaxINoise) return e_vcerrBadINoise + i;
        if (fu.vNoiseLevel < 0.0f || fu.vNoiseLevel > kMaxVNoise) return e_vcerrBadVNoise + i;
        if (fu.MeasMode == kPulsedMode) {
            // Every element of StateFreq is checked, not just the first NumStates, so unused ones
            // must hold a frequency within the limits too.
            for (int j = 0; j < KVT2_NUM_STATES; ++j)
                if (fu.StateFreq[j] < minFreq || fu.StateFreq[j] > maxFreq) return e_vcerrBadStateFreq + 4 * i + j;
        }
    }

    // Shortest state duration the detection filters of the pulsed
    // fundamentals allow.
    uint32_t minDuration = 0;
    for (int i = 0; i < numFunds; ++i) {
        if (f[i].MeasMode != kPulsedMode) continue;
        const uint32_t t = filterTime(f[i].DetFilter);
        // t is compared with a value that already includes the margin. The longest filter still
        // wins because the table's times lie more than 5 apart: filters 0 and 1 give 7, then 21.
        // Keep that spacing when changing the table.
        if (t > minDuration) minDuration = t + kStateMargin;
    }
    if (minDurationOut) *minDurationOut = minDuration;
    // Without a pulsed fundamental the states and PulsePeriod are not checked at all.
    if (minDuration == 0) return e_vcerrSuccess;

    // Pulse states.
    if (h->NumStates > static_cast<uint32_t>(KVT2_NUM_STATES)) return e_vcerrBadNumStates;
    uint64_t end = 0;
    for (uint32_t j = 0; j < h->NumStates; ++j) {
        const KVT2_State& st = s[j];
        // A state may start exactly where the previous one ends: after delay 10 and duration 30
        // the next delay may be 40, while 39 is refused.
        if (st.TrkStateDelay < end) return e_vcerrStateOverlap + static_cast<int>(j);
        if (st.TrkStateDelay > kMaxStateTime) return e_vcerrStateDelayHigh + static_cast<int>(j);
        if (st.TrkStateDur < minDuration) return e_vcerrStateDurShort + static_cast<int>(j);
        if (st.TrkStateDur > kMaxStateTime) return e_vcerrStateDurLong + static_cast<int>(j);
        end = static_cast<uint64_t>(st.TrkStateDelay) + st.TrkStateDur;
    }
    if (h->PulsePeriod < end) return e_vcerrPeriodShort;
    if (h->PulsePeriod < kMinPulsePeriod || h->PulsePeriod > kMaxPulsePeriod) return e_vcerrPeriodRange;
    return e_vcerrSuccess;
}

int ConfigCheck::attenuation(const KVT_attn* a) {
    if (a == nullptr) return e_vcerrBadArgument;
    // The attenuation steps below are checked whatever IsAuto says, so an automatic record needs
    // allowed values as well.
    if (a->IsAuto > 1) return e_vcerrBadIsAuto;
    if (!isOneOf(a->Voltage, kAllowedAttens, sizeof(kAllowedAttens))) return e_vcerrBadVoltageAtten;
    if (!isOneOf(a->Current, kAllowedAttens, sizeof(kAllowedAttens))) return e_vcerrBadCurrentAtten;
    if (!isOneOf(a->ResetDelay, kAllowedResetDelays, sizeof(kAllowedResetDelays))) return e_vcerrBadResetDelay;
    return e_vcerrSuccess;
}

int ConfigCheck::avgConfig(const KVT2_AvgConfig* c) {
    if (c == nullptr) return e_vcerrBadArgument;
    if (c->IsEnabled == 1 && c->WinSize > kMaxAvgWinSize) return e_vcerrBadWinSize;
    return e_vcerrSuccess;
}
