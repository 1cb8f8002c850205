// A serialisable object with defaults, a plausibility test, assignment and
// comparison: the common interface of the instrument's configuration objects,
// datasets, identities and component information.
#pragma once

#include "velkcomm/VCSerializable.h"

class VCObject : public VCSerializable {
public:
    ~VCObject() override = default;

    virtual void setDefaults() = 0;
    virtual bool isValid() = 0;
    // Copies every field from other, an object of the same concrete class;
    // nothing happens when other is this object.
    virtual VCObject& assign(const VCObject& other) = 0;
    // Field-wise comparison with an object of the same concrete class.
    virtual bool equals(const VCObject& other) = 0;
};
