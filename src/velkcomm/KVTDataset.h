// A dataset of the instrument: a serialisable measurement record that can also
// be kept as a flat in-memory image in the data pool. Carries the format
// version byte of the wire form; the standard dataset derives from it.
#pragma once

#include <cstdint>

#include "velkcomm/VCObject.h"

class KVTDataset : public VCObject {
public:
    KVTDataset() = default;
    explicit KVTDataset(uint8_t formatVersion) : formatVersion_(formatVersion) {}
    ~KVTDataset() override = default;

    // Copies the in-memory image into buf; the bytes copied, 0 when it does not fit.
    virtual int exportImage(uint8_t* buf, int capacity) = 0;
    // Loads an image of length bytes; the bytes taken, 0 on failure.
    virtual int importImage(const uint8_t* buf, int length) = 0;
    virtual int imageSize() = 0;
    // Deep copy of header and records; false when other cannot be copied.
    virtual bool copyFrom(const KVTDataset& other) = 0;
    virtual void setFormatVersion(uint8_t v) { formatVersion_ = v; }

    uint8_t formatVersion() const { return formatVersion_; }

protected:
    uint8_t formatVersion_ = 0;
};
