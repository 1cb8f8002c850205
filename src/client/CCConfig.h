// Class client of a configuration class of the instrument: reads and writes
// the whole configuration object of the class's instance and invokes the
// instance methods 1 and 2 (apply, store). Base of the concrete config clients.
#pragma once

#include "client/VCClassClient.h"

class KVTCConfigClass;

class CCConfig : public VCClassClient {
public:
    // The concrete client hands its proxy over with setConfigProxy() once
    // the proxy is constructed.
    CCConfig(KVTClient* deviceClient, int cmdCap, int replyCap, CriticalSection* lock);
    ~CCConfig() override;

    // Get all of the proxy's instance into its object.
    int read() override;
    // Set all: the proxy's object is sent.
    virtual int write();
    virtual int invokeMethod1();
    virtual int invokeMethod2();

protected:
    int invokeMethod(uint8_t methodId);
    void setConfigProxy(KVTCConfigClass* proxy);
    KVTCConfigClass* configProxy() const { return p_configProxy_; }

private:
    KVTCConfigClass* p_configProxy_;
};
