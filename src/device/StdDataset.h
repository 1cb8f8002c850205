// One acquisition of the standard measurement: a header (time, counts, status)
// and one record per measured product in each pulse state that applies. Read
// from the acquisition class's replies and kept as an image in the data pool.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/TimeUtil.h"
#include "velkcomm/KVTDataset.h"
#include "velkcomm/VCTypes.h"

// Dataset header in memory (68 bytes, host byte order).
struct StdDatasetHeader {
    uint32_t StatusFlags;     // 0
    uint16_t Count;           // 4: records present
    uint8_t Reserved1[2];     // 6
    VCT_timestamp Timestamp;  // 8: local time of the acquisition, set by the scanner
    uint32_t IntervalUs;      // 20
    uint8_t Bytes3[3];        // 24: not interpreted
    uint8_t FundBytes[3];     // 27: one per fundamental
    uint16_t Value16;         // 30
    uint16_t Values9[9];      // 32
    uint8_t Reserved2[2];     // 50
    TimeVal InstrumentTime;   // 52: when the instrument took the dataset
    uint32_t LocalValue32;    // 60: kept locally, not on the wire
    uint16_t TailValue16;     // 64
    uint8_t Reserved3[2];     // 66
};
static_assert(sizeof(StdDatasetHeader) == 68, "StdDatasetHeader is 68 bytes");
static_assert(offsetof(StdDatasetHeader, Count) == 4, "StdDatasetHeader layout");
static_assert(offsetof(StdDatasetHeader, Timestamp) == 8, "StdDatasetHeader layout");
static_assert(offsetof(StdDatasetHeader, IntervalUs) == 20, "StdDatasetHeader layout");
static_assert(offsetof(StdDatasetHeader, FundBytes) == 27, "StdDatasetHeader layout");
static_assert(offsetof(StdDatasetHeader, Value16) == 30, "StdDatasetHeader layout");
static_assert(offsetof(StdDatasetHeader, Values9) == 32, "StdDatasetHeader layout");
static_assert(offsetof(StdDatasetHeader, InstrumentTime) == 52, "StdDatasetHeader layout");
static_assert(offsetof(StdDatasetHeader, LocalValue32) == 60, "StdDatasetHeader layout");
static_assert(offsetof(StdDatasetHeader, TailValue16) == 64, "StdDatasetHeader layout");

// One measured product (32 bytes, host byte order). All zero = no measurement.
struct StdMeasurement {
    uint8_t Fund;          // 0: fundamental 1..3, 0 marks an empty record
    uint8_t Harmonic;      // 1: harmonic number (HarmonicNumbering), 1 = the fundamental, also for IMD
    int8_t ImdK;           // 2: intermodulation coefficient -3..3, 0 = none
    uint8_t State;         // 3: pulse state 1..4
    uint8_t StatusA;       // 4
    uint8_t StatusB;       // 5
    uint8_t Reserved1[2];  // 6
    uint32_t Value32;      // 8: passed on to the application unchanged
    float Voltage;         // 12
    float Current;         // 16
    float Phase;           // 20: radians
    float Fourth;          // 24
    uint8_t Reserved2[4];  // 28
};
static_assert(sizeof(StdMeasurement) == 32, "StdMeasurement is 32 bytes");
static_assert(offsetof(StdMeasurement, ImdK) == 2, "StdMeasurement layout");
static_assert(offsetof(StdMeasurement, StatusB) == 5, "StdMeasurement layout");
static_assert(offsetof(StdMeasurement, Value32) == 8, "StdMeasurement layout");
static_assert(offsetof(StdMeasurement, Voltage) == 12, "StdMeasurement layout");
static_assert(offsetof(StdMeasurement, Current) == 16, "StdMeasurement layout");
static_assert(offsetof(StdMeasurement, Phase) == 20, "StdMeasurement layout");
static_assert(offsetof(StdMeasurement, Fourth) == 24, "StdMeasurement layout");

class StdDataset : public KVTDataset {
public:
    static constexpr uint8_t kFormatVersion = 53;         // records carry the state byte
    static constexpr uint8_t kFormatVersionNoState = 37;  // older records without it
    static constexpr int kWireHeaderSize = 58;
    static constexpr int kWireRecordSize = 26;
    static constexpr int kWireRecordSizeNoState = 25;
    static constexpr int kMinWireSize = 40;
    static constexpr int kImageHeaderSize = 68;
    static constexpr int kImageRecordSize = 32;

    StdDataset();
    explicit StdDataset(uint16_t capacity);
    // Over a borrowed array: header copied, capacity = expected = the header's count.
    StdDataset(const StdDatasetHeader* header, StdMeasurement* records);
    StdDataset(const StdDataset&) = delete;
    StdDataset& operator=(const StdDataset&) = delete;
    ~StdDataset() override;

    // VCSerializable / VCObject
    int serialize(uint8_t* buf, int capacity) override;
    int deserialize(const uint8_t* buf, int length) override;
    int serializedSize() override;
    void setDefaults() override;
    bool isValid() override;
    VCObject& assign(const VCObject& other) override;
    bool equals(const VCObject& other) override;
    // KVTDataset
    int exportImage(uint8_t* buf, int capacity) override;
    int importImage(const uint8_t* buf, int length) override;
    int imageSize() override;
    bool copyFrom(const KVTDataset& other) override;

    virtual bool copyFrom(const StdDataset& other);
    virtual bool equals(const StdDataset& other);
    virtual bool resize(uint16_t n, bool clear);
    virtual void clear();
    virtual bool addRecord(const StdMeasurement* r);
    virtual bool setRecord(int index, const StdMeasurement* r);
    virtual const StdMeasurement* findRecord(uint8_t fund, uint8_t harmonic, int8_t k, uint8_t state) const;
    virtual StdMeasurement* getRecord(int index);
    virtual uint16_t countForFund(uint8_t fund) const;
    virtual uint16_t countNonImdForFund(uint8_t fund) const;
    virtual uint16_t countImdForFund(uint8_t fund) const;
    virtual uint16_t getCount() const;
    virtual bool isComplete() const;

    virtual void setHeader(const StdDatasetHeader* h);  // a count above the capacity becomes the capacity
    virtual StdDatasetHeader* headerPtr();
    virtual void getHeader(StdDatasetHeader* out) const;
    virtual void setStatusFlags(uint32_t flags);
    virtual uint32_t getStatusFlags() const;
    virtual void setInstrumentTime(const TimeVal* t);
    virtual void getInstrumentTime(TimeVal* t) const;
    virtual void setTimestamp(const VCT_timestamp* t);
    virtual void getTimestamp(VCT_timestamp* t) const;
    virtual void setIntervalMs(uint32_t ms);  // stores ms x 1000
    virtual uint32_t getIntervalMs() const;   // microseconds / 1000 rounded half up
    virtual void setIntervalUs(uint32_t us);
    virtual uint32_t getIntervalUs() const;
    virtual void setFundByte(int i, uint8_t v);       // ignored for i outside 0..2
    virtual uint8_t getFundByte(int i) const;         // 0 outside 0..2
    virtual void setValues9(const uint16_t* values);  // nine values
    virtual void getValues9(uint16_t* values) const;
    virtual void setValue16(uint16_t v);
    virtual uint16_t getValue16() const;
    virtual void setLocalValue32(uint32_t v);
    virtual uint32_t getLocalValue32() const;
    virtual void setTailValue16(uint16_t v);
    virtual uint16_t getTailValue16() const;
    virtual uint16_t getCapacity() const;
    virtual uint16_t getExpected() const;
    virtual void setExpected(uint16_t n);

protected:
    // Wire header (58 bytes) and the nine 16-bit values (18 bytes) within it.
    int writeHeader(uint8_t* buf, int capacity) const;
    int readHeader(const uint8_t* buf, int length, StdDatasetHeader& h) const;
    static int writeValues9(uint8_t* buf, int capacity, const uint16_t* values);
    static int readValues9(const uint8_t* buf, int length, uint16_t* values);

private:
    int wireRecordSize() const;

    // Records in use since the last clear: every slot from used_ on is all
    // zero, so clearing and copying touch only the slots below it.
    void markUsed(int n) {
        if (n > used_) used_ = static_cast<uint16_t>(n);
    }

    StdDatasetHeader header_;
    StdMeasurement* p_records_;
    uint16_t capacity_;
    uint16_t expected_;
    uint16_t used_;
    bool ownsRecords_;
};
