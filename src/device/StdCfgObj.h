// The standard measurement configuration: up to three fundamentals with their
// harmonic and intermodulation selections, pulse states, averaging, update rate
// and the de-embedding cable model. Sent whole to the standard configuration class.
#pragma once

#include <cstdint>

#include "device/LockedRecord.h"
#include "velkcomm/KVTConfigObj.h"

class Properties;

// One fundamental in memory (48 bytes, host byte order).
struct StdCfgFund {
    uint32_t Freq;     // Hz
    uint16_t HarmSel;  // harmonic selection, bits numbered as in HarmonicNumbering
    uint8_t IMF2;      // 1-based index of the second fundamental for intermodulation, 0 = none
    uint8_t IMSel;     // intermodulation order m (products f + k*f2, k = -m..m, k != 0)
    int32_t DetFilter;
    float vNoiseLevel;
    float iNoiseLevel;
    int32_t viTrackSel;
    int32_t MeasMode;  // 2 = measured in every pulse state
    int32_t TrackingMode;
    uint32_t StateFreq[4];  // frequency of this fundamental in state 1..4
};
static_assert(sizeof(StdCfgFund) == 48, "StdCfgFund is 48 bytes");

// One de-embedding cable segment (20 bytes).
struct DeembedSegment {
    float Loss;
    float Resv;
    float Len;
    float Z0;
    float Vp;
};
static_assert(sizeof(DeembedSegment) == 20, "DeembedSegment is 20 bytes");

// The whole configuration record (460 bytes, host byte order, natural alignment).
struct StdCfgData {
    uint8_t count;  // fundamentals in use, <= 3
    StdCfgFund funds[3];
    int32_t PulseSyncDelay;
    int32_t DataUpdateRate;
    uint8_t AvgWindow;  // exponent n: window of 2^n samples, 0 = none, <= 7
    uint16_t AvgChangePerc;
    uint8_t DeembedOpts;
    uint8_t segmentCount;  // <= 10
    DeembedSegment segments[10];
    uint8_t NumStates;  // <= 4
    int32_t PulsePeriod;
    int32_t TrkStateDelay[4];
    int32_t TrkStateDur[4];
    int32_t TrkStateNumFrames[4];
    int32_t DetStateDelay[4];
    int32_t DetStateDur[4];
    int32_t trkDataViaRS232En;
    int32_t ToneGroupNum;
};
static_assert(sizeof(StdCfgData) == 460, "StdCfgData is 460 bytes");

class StdCfgObj : public KVTConfigObj {
public:
    static constexpr int kMaxFundamentals = 3;
    static constexpr int kMaxSegments = 10;
    static constexpr int kMaxStates = 4;
    static constexpr int kMaxAvgWindow = 7;
    static constexpr int kWireSize = 460;      // whole object on the wire
    static constexpr int kWireReadSize = 451;  // what deserialize reports (the fill is not counted)
    static constexpr int kFundWireSize = 48;
    static constexpr int kFundamentalsWireSize = 144;  // three fundamentals
    static constexpr int kSegmentWireSize = 20;
    static constexpr int kSegmentsWireSize = 200;  // ten segments
    static constexpr uint32_t kMinFrequency = 300000;
    static constexpr uint32_t kMaxFrequency = 253000000;

    StdCfgObj();
    explicit StdCfgObj(const StdCfgData& record);
    StdCfgObj(const StdCfgObj& other);
    StdCfgObj& operator=(const StdCfgObj& other);
    ~StdCfgObj() override;

    // VCSerializable
    int serialize(uint8_t* buf, int capacity) override;
    int deserialize(const uint8_t* buf, int length) override;
    int serializedSize() override;
    // VCObject
    void setDefaults() override;
    bool isValid() override;
    VCObject& assign(const VCObject& other) override;
    bool equals(const VCObject& other) override;
    // KVTConfigObj
    void putDefaultProperties(Properties& p) override;
    void saveProperties(Properties& p) override;
    void loadProperties(Properties& p) override;

    virtual StdCfgObj& copyFrom(const StdCfgObj& other);

    void setFromRecord(const StdCfgData& r);
    void getRecord(StdCfgData& r);

    // Fundamentals
    void setNumFundamentals(uint8_t n);
    uint8_t getNumFundamentals() const;
    bool addFundamental(const StdCfgFund& f);
    bool setFundamental(const StdCfgFund& f, int index);
    bool getFundamental(StdCfgFund& f, int index);
    int setFundamentals(const StdCfgFund* list, int count);
    int getFundamentals(StdCfgFund* out, int max);
    void clearFundamentals();
    int findFundamental(uint32_t frequency);
    uint32_t getFrequency(int index);

    // Scalars
    void setPulseSyncDelay(int32_t v);
    int32_t getPulseSyncDelay() const;
    void setDataUpdateRate(int32_t v);
    int32_t getDataUpdateRate() const;
    void setAvgWindow(uint8_t n);
    uint8_t getAvgWindow() const;
    int getAvgWindowLength() const;
    void setAvgChangePerc(uint16_t v);
    uint16_t getAvgChangePerc() const;
    void setDeembedOpts(uint8_t v);
    uint8_t getDeembedOpts() const;
    void setDeembedFlag0(bool on);  // bit 0 of the de-embedding options
    bool isDeembedFlag0() const;
    void setDeembedFlag7(bool on);  // bit 7 of the de-embedding options
    bool isDeembedFlag7() const;
    void setNumSegments(uint8_t n);
    uint8_t getNumSegments() const;
    void setNumStates(uint8_t n);
    uint8_t getNumStates() const;
    void setPulsePeriod(int32_t v);
    int32_t getPulsePeriod() const;
    void setTrkDataViaRS232En(int32_t v);
    int32_t getTrkDataViaRS232En() const;
    void setToneGroupNum(int32_t v);
    int32_t getToneGroupNum() const;

    // Segments
    bool setSegment(const DeembedSegment& s, int index);
    bool getSegment(DeembedSegment& s, int index);
    int setSegments(const DeembedSegment* list, int count);
    int getSegments(DeembedSegment* out, int max);

    // Partial wire forms used by the single attributes of the configuration class
    int serializeFundamentals(uint8_t* buf, int capacity);
    int deserializeFundamentals(const uint8_t* buf, int length);
    int serializeSegments(uint8_t* buf, int capacity);
    int deserializeSegments(const uint8_t* buf, int length);

    // Pulse states, 0-based state index 0..3 (false / 0 out of range)
    bool setTrkStateDelay(int state, int32_t value);
    int32_t getTrkStateDelay(int state) const;
    bool setTrkStateDur(int state, int32_t value);
    int32_t getTrkStateDur(int state) const;
    bool setTrkStateNumFrames(int state, int32_t value);
    int32_t getTrkStateNumFrames(int state) const;
    bool setDetStateDelay(int state, int32_t value);
    int32_t getDetStateDelay(int state) const;
    bool setDetStateDur(int state, int32_t value);
    int32_t getDetStateDur(int state) const;

    // Measurements one dataset of this configuration holds.
    int getNumMeasurements();
    // Frequency of a product: harmonic is a selection (HarmonicNumbering), 1..4
    // gives its multiple of f; else imdK x f2 is added.
    int64_t getProductFrequency(int fund, int harmonic, int imdK, int state);
    bool checkFrequencies();
    // 0 when within limits; 1 bad frequency, 2 fundamental / 4 harmonic / 6 IMD
    // outside fMin..fMax, 3 too many products, 5 too many IMD products, 7 too many measurements.
    int checkLimits(uint32_t fMin, uint32_t fMax, int maxProducts, int maxImdProducts, int maxMeasurements,
                    int* products, int* imdProducts, int* measurements);

private:
    static void fundDefaults(StdCfgFund& f);
    void setFromRecordLocked(const StdCfgData& r);
    static int putFund(uint8_t* p, const StdCfgFund& f);
    static void getFund(const uint8_t* p, StdCfgFund& f);

    LockedRecord<StdCfgData> data_;
};
