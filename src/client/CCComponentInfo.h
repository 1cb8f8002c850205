// Class client of one component of the instrument's measurement chain
// (component information class 32, instance = component 1..3): reads its
// identification texts and values.
#pragma once

#include <memory>

#include "client/VCClassClient.h"

class ComponentInfoObj;
class KVTCComponentInfoClass;

class CCComponentInfo : public VCClassClient {
public:
    static constexpr int kCmdBufSize = 100;
    static constexpr int kReplyBufSize = 1024;

    CCComponentInfo(KVTClient* deviceClient, int component, CriticalSection* lock);
    ~CCComponentInfo() override;

    // Get all of the component's instance into info().
    int read() override;
    ComponentInfoObj& info();

private:
    std::unique_ptr<KVTCComponentInfoClass> p_class_;
};
