// Class client of the instrument's supervisor (class 3, class level only):
// selects the acquisition mode and starts (method 6) and stops (method 7) it.
#pragma once

#include <memory>

#include "client/VCClassClient.h"
#include "platform/CriticalSection.h"

class VCCSupervisorClass;

class CCSupervisor : public VCClassClient {
public:
    static constexpr int kCmdBufSize = 40;
    static constexpr int kReplyBufSize = 40;
    static constexpr uint8_t kAttrMode = 1;
    static constexpr uint8_t kAttrThree = 3;
    static constexpr uint8_t kMethodStart = 6;
    static constexpr uint8_t kMethodStop = 7;
    static constexpr uint8_t kMethodNine = 9;

    CCSupervisor(KVTClient* deviceClient, CriticalSection* lock);
    ~CCSupervisor() override;

    // Class attributes 3, 5, 4, 1, 2 in that order; the first failure, else 1.
    int read() override { return readClassAttributes(); }
    virtual int readClassAttributes();
    // Class attribute 1 := mode, then method 6.
    virtual int start(uint8_t mode);
    // Method 7.
    virtual int stop();
    // Class attribute 3 (0 when it cannot be read).
    virtual uint32_t readAttr3();
    virtual int invokeMethod9();

private:
    int invokeClassMethod(uint8_t methodId);

    std::unique_ptr<VCCSupervisorClass> p_class_;
    CriticalSection decodeLock_;
};
