// Standard configuration records <-> configuration object.
#include "client/StdConfigRecords.h"

#include <cstring>

#include "client/ConfigCheck.h"
#include "device/HarmonicNumbering.h"
#include "device/StdCfgObj.h"

namespace {

// HarmSel[k - 1] of the record is bit k of the selection (HarmonicNumbering).
constexpr int kNumHarmSel = HarmonicNumbering::kLastSelection;
constexpr uint32_t kPulsedMode = ConfigCheck::kPulsedMode;

// Library defaults of the standard configuration.
constexpr uint32_t kDefaultFreq = 13560000;
constexpr float kDefaultVNoise = 2.5f;
constexpr float kDefaultINoise = 0.03f;
constexpr int32_t kDefaultViTrackSel = 1;
constexpr int32_t kDefaultTrackingMode = 1;
constexpr int32_t kStdDefaultsUpdateRate = 10;
constexpr uint8_t kDefaultAvgWindow = 3;
constexpr int32_t kDefaultPulseSyncDelay = 2400;
constexpr int32_t kDefaultStateDelay = 10;
constexpr int32_t kDefaultStateSpacing = 110;
constexpr int32_t kDefaultStateDur = 100;
constexpr int32_t kDefaultStateFrames = 1;

// Each pass clears the lowest set bit, so the loop runs once per set bit: 22 (binary 10110)
// becomes 20, 16, then 0, which gives 3. Zero gives 0.
int countBits(uint32_t v) {
    int n = 0;
    for (; v != 0; v &= v - 1) ++n;
    return n;
}

void fundToRecord(const StdCfgFund& in, KVT2_Fundamental* out) {
    out->Freq = in.Freq;
    // Constant on the way out; recordToFund() does not read it back.
    out->FundSel = 1;
    // Bit k of the mask becomes array element k - 1, and bit 0 has no element. A mask of 6 (bits 1
    // and 2) sets HarmSel[0] and HarmSel[1] to 1 and the rest to 0.
    for (int k = 1; k <= kNumHarmSel; ++k) out->HarmSel[k - 1] = (in.HarmSel >> k) & 1u;
    out->IMF2 = in.IMF2;
    out->IMSel = in.IMSel;
    out->DetFilter = static_cast<uint32_t>(in.DetFilter);
    out->vNoiseLevel = in.vNoiseLevel;
    out->iNoiseLevel = in.iNoiseLevel;
    out->viTrackSel = static_cast<uint32_t>(in.viTrackSel);
    out->MeasMode = static_cast<uint32_t>(in.MeasMode);
    out->TrackingMode = static_cast<uint32_t>(in.TrackingMode);
    // Outside pulsed mode the per-state frequencies have no use of their own: the first repeats
    // Freq and the others read 0, so old values left in the object do not reach the application.
    if (out->MeasMode == kPulsedMode) {
        for (int j = 0; j < KVT2_NUM_STATES; ++j) out->StateFreq[j] = in.StateFreq[j];
    } else {
        out->StateFreq[0] = in.Freq;
        for (int j = 1; j < KVT2_NUM_STATES; ++j) out->StateFreq[j] = 0;
    }
}

void recordToFund(const KVT2_Fundamental& in, StdCfgFund* out) {
    out->Freq = in.Freq;
    uint16_t mask = 0;
    for (int k = 1; k <= kNumHarmSel; ++k)
        if (in.HarmSel[k - 1] == 1) mask = static_cast<uint16_t>(mask | (1u << k));
    out->HarmSel = mask;
    // Only the low byte is kept, so 256 would turn into 0. The range has to be checked before the
    // record gets here.
    out->IMF2 = static_cast<uint8_t>(in.IMF2 & 0xFF);
    out->IMSel = static_cast<uint8_t>(in.IMSel & 0xFF);
    out->DetFilter = static_cast<int32_t>(in.DetFilter);
    out->vNoiseLevel = in.vNoiseLevel;
    out->iNoiseLevel = in.iNoiseLevel;
    out->viTrackSel = static_cast<int32_t>(in.viTrackSel);
    out->MeasMode = static_cast<int32_t>(in.MeasMode);
    out->TrackingMode = static_cast<int32_t>(in.TrackingMode);
    if (in.MeasMode == kPulsedMode) {
        for (int j = 0; j < KVT2_NUM_STATES; ++j) out->StateFreq[j] = in.StateFreq[j];
    } else {
        out->StateFreq[0] = in.Freq;
        for (int j = 1; j < KVT2_NUM_STATES; ++j) out->StateFreq[j] = 0;
    }
}

// The first numFunds of the given fundamentals, at most all of them.
int fundsInUse(uint32_t numFunds) {
    // Compared as unsigned before the cast, so a huge count is cut to the array size instead of
    // turning negative.
    return numFunds < static_cast<uint32_t>(KVT2_NUM_FUNDAMENTALS) ? static_cast<int>(numFunds) : KVT2_NUM_FUNDAMENTALS;
}

}  // namespace

void StdConfigRecords::loadDefaults(StdCfgObj& cfg) {
    // Comes first, because settings not assigned below, such as the pulse period, keep the values
    // it gives them.
    cfg.setDefaults();
    StdCfgFund funds[KVT2_NUM_FUNDAMENTALS];
    for (auto& f : funds) {
        std::memset(&f, 0, sizeof(f));
        f.Freq = kDefaultFreq;
        f.HarmSel = 0;
        f.IMF2 = 0;
        f.IMSel = 0;
        f.DetFilter = 0;
        f.vNoiseLevel = kDefaultVNoise;
        f.iNoiseLevel = kDefaultINoise;
        f.viTrackSel = kDefaultViTrackSel;
        f.MeasMode = 0;
        f.TrackingMode = kDefaultTrackingMode;
        for (auto& sf : f.StateFreq) sf = kDefaultFreq;
    }
    cfg.setFundamentals(funds, KVT2_NUM_FUNDAMENTALS);
    cfg.setDataUpdateRate(kStdDefaultsUpdateRate);
    cfg.setAvgWindow(kDefaultAvgWindow);
    cfg.setPulseSyncDelay(kDefaultPulseSyncDelay);
    cfg.setNumStates(1);
    for (int k = 0; k < KVT2_NUM_STATES; ++k) {
        // The default states follow each other without overlap: state 0 starts at 10 and lasts
        // 100, so it ends at 110, and state 1 starts at 10 + 110 = 120, which leaves a gap of 10.
        cfg.setTrkStateDelay(k, kDefaultStateDelay + kDefaultStateSpacing * k);
        cfg.setTrkStateDur(k, kDefaultStateDur);
        cfg.setTrkStateNumFrames(k, kDefaultStateFrames);
    }
}

void StdConfigRecords::toRecords(const StdCfgData& rec, int numFunds, KVT2_StdConfig* h, KVT2_Fundamental* f,
                                 KVT2_State* s) {
    // The header's count comes from the object, not from the numFunds argument, which only limits
    // how many elements of f are written. The two can differ, and elements of f past numFunds stay
    // as the caller left them.
    h->NumFunds = static_cast<uint32_t>(fundsInUse(rec.count));
    for (int i = 0; i < numFunds && i < KVT2_NUM_FUNDAMENTALS; ++i) fundToRecord(rec.funds[i], &f[i]);
    h->PulseSyncDelay = static_cast<uint32_t>(rec.PulseSyncDelay);
    h->DataUpdateRate = static_cast<uint32_t>(rec.DataUpdateRate);
    h->PulsePeriod = static_cast<uint32_t>(rec.PulsePeriod);
    h->NumStates = rec.NumStates;
    // Every state is written, whatever NumStates says, so s must have room for KVT2_NUM_STATES
    // elements.
    for (int k = 0; k < KVT2_NUM_STATES; ++k) {
        s[k].TrkStateDelay = static_cast<uint32_t>(rec.TrkStateDelay[k]);
        s[k].TrkStateDur = static_cast<uint32_t>(rec.TrkStateDur[k]);
        s[k].TrkStateNumFrames = static_cast<uint32_t>(rec.TrkStateNumFrames[k]);
    }
}

void StdConfigRecords::apply(const KVT2_StdConfig* h, const KVT2_Fundamental* f, const KVT2_State* s,
                             uint32_t minDuration, StdCfgObj& cfg) {
    const int n = fundsInUse(h->NumFunds);
    StdCfgFund funds[KVT2_NUM_FUNDAMENTALS];
    std::memset(funds, 0, sizeof(funds));
    // The object's present fundamentals are fetched first, so that those past the first n are put
    // back as they were when the whole array is set below.
    cfg.getFundamentals(funds, KVT2_NUM_FUNDAMENTALS);
    for (int i = 0; i < n; ++i) recordToFund(f[i], &funds[i]);
    cfg.setFundamentals(funds, KVT2_NUM_FUNDAMENTALS);
    cfg.setNumFundamentals(static_cast<uint8_t>(h->NumFunds & 0xFF));
    cfg.setPulseSyncDelay(static_cast<int32_t>(h->PulseSyncDelay));
    cfg.setDataUpdateRate(static_cast<int32_t>(h->DataUpdateRate));
    if (minDuration != 0) {
        cfg.setPulsePeriod(static_cast<int32_t>(h->PulsePeriod));
        cfg.setNumStates(static_cast<uint8_t>(h->NumStates));
        for (int k = 0; k < KVT2_NUM_STATES; ++k) {
            cfg.setTrkStateDelay(k, static_cast<int32_t>(s[k].TrkStateDelay));
            cfg.setTrkStateDur(k, static_cast<int32_t>(s[k].TrkStateDur));
            cfg.setTrkStateNumFrames(k, static_cast<int32_t>(s[k].TrkStateNumFrames));
            // The detection window starts minDuration after the state does and is shorter by the
            // same amount, so both end together. With delay 10, duration 150 and minDuration 100,
            // detection starts at 110 and lasts 50; both end at 160.
            cfg.setDetStateDelay(k, static_cast<int32_t>(s[k].TrkStateDelay + minDuration));
            cfg.setDetStateDur(k, static_cast<int32_t>(s[k].TrkStateDur - minDuration));
        }
    }
}

int StdConfigRecords::requiredEntries(StdCfgObj& cfg, uint32_t numFunds) {
    const int n = fundsInUse(numFunds);
    StdCfgData rec;
    cfg.getRecord(rec);
    int required = 0;
    for (int i = 0; i < n; ++i) {
        int st = 1;
        // Only a pulsed fundamental is measured per state; any other counts once. A state count of
        // 0 is taken as 1, so a fundamental in use needs at least one entry.
        if (rec.funds[i].MeasMode == static_cast<int32_t>(kPulsedMode)) st = rec.NumStates == 0 ? 1 : rec.NumStates;
        // Per state there is one entry for the fundamental, one per selected harmonic and two per
        // IMSel step. Two harmonics, IMSel 1 and two states give (1 + 2) x 2 + 2 x 1 x 2 = 10.
        required += (1 + countBits(rec.funds[i].HarmSel)) * st + 2 * rec.funds[i].IMSel * st;
    }
    return required;
}
