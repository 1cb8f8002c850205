// Class client of a data-acquisition class: its class attributes (active
// instance, acquisition method and the others) and its class method 8.
// Base of the standard acquisition clients.
#pragma once

#include <memory>

#include "client/VCClassClient.h"

class VCCDAQClass;

class CCDAQ : public VCClassClient {
public:
    static constexpr int kCmdBufSize = 20;
    static constexpr uint8_t kAttrActiveInst = 1;
    static constexpr uint8_t kAttrDaqMethod = 3;
    static constexpr uint8_t kAttrFour = 4;
    static constexpr uint8_t kMethodEight = 8;

    // proxy is not owned; null makes the client use a generic acquisition
    // class (class 5) of its own.
    CCDAQ(KVTClient* deviceClient, VCCDAQClass* proxy, int replyCap, CriticalSection* lock);
    ~CCDAQ() override;

    // Class attributes 1, 3 and 4, each in its own exchange; the status of
    // the first that failed, else 1.
    int read() override { return readClassAttributes(); }
    virtual int readClassAttributes();
    int setActiveInst(uint8_t n);
    int setDaqMethod(uint8_t n);
    virtual int invokeMethod8();

protected:
    VCCDAQClass* daqProxy() const { return p_daqProxy_; }
    // A subclass hands over its own proxy (not owned) once it is constructed.
    void setDaqProxy(VCCDAQClass* proxy);

private:
    int setClassAttr8(uint8_t attr, uint8_t value);

    std::unique_ptr<VCCDAQClass> p_ownProxy_;
    VCCDAQClass* p_daqProxy_;
};
