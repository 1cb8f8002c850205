// Marks an object as a data-acquisition object, the kind a data-acquisition
// class proxy carries (the data pool).
#pragma once

#include "velkcomm/VCObject.h"

class VCDAQObj : public VCObject {
public:
    ~VCDAQObj() override = default;
};
