// Marks an object as a configuration object, the kind a configuration class
// proxy carries in its get-all and set-all requests.
#pragma once

#include "velkcomm/VCObject.h"

class VCConfigObj : public VCObject {
public:
    ~VCConfigObj() override = default;
};
