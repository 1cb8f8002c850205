// The instrument's host settings: debug level and output, network address and
// port, two further texts and the instrument clock. The object of the host
// configuration class; the instrument client sets the clock through it.
#pragma once

#include <cstdint>

#include "device/LockedRecord.h"
#include "velkcomm/KVTConfigObj.h"
#include "velkcomm/VCTypes.h"

class Properties;

struct HostCfgData {
    static constexpr int kTextSize = 255;

    uint8_t DbgLevel;
    char DbgFile[kTextSize];  // a file name or a destination such as "stdout"
    char IP[kTextSize];
    uint16_t Port;
    char TextA[kTextSize];  // host configuration attribute 36
    char TextB[kTextSize];  // host configuration attribute 37
    VCT_datetime Clock;
};
static_assert(sizeof(HostCfgData) == 1040, "HostCfgData is 1040 bytes");

class HostCfgObj : public KVTConfigObj {
public:
    static constexpr int kMaxTextLen = 254;
    // The TCP port an instrument serves the library on; the public header
    // names it KVT2_TCP_PORT for applications (the client checks the two).
    static constexpr uint16_t kDefaultPort = 10050;

    HostCfgObj();
    explicit HostCfgObj(const HostCfgData* record);
    HostCfgObj(const HostCfgObj& other);
    HostCfgObj& operator=(const HostCfgObj& other);
    ~HostCfgObj() override;

    int serialize(uint8_t* buf, int capacity) override;
    int deserialize(const uint8_t* buf, int length) override;
    int serializedSize() override;
    void setDefaults() override;
    bool isValid() override;
    VCObject& assign(const VCObject& other) override;
    bool equals(const VCObject& other) override;
    void putDefaultProperties(Properties& p) override;
    void saveProperties(Properties& p) override;
    void loadProperties(Properties& p) override;

    virtual HostCfgObj& copyFrom(const HostCfgObj& other);

    void setRecord(const HostCfgData* record);
    void getRecord(HostCfgData* out);

    void setDebugLevel(uint8_t level);
    uint8_t getDebugLevel() const;
    void setPort(uint16_t port);
    uint16_t getPort() const;

    // Setters ignore null and keep at most 254 characters; getters copy at
    // most size - 1 characters and a NUL into a non-null buffer and return it.
    void setDebugOutput(const char* text);
    char* getDebugOutput(char* buf, int size);
    void setIPAddress(const char* text);
    char* getIPAddress(char* buf, int size);
    void setTextA(const char* text);
    char* getTextA(char* buf, int size);
    void setTextB(const char* text);
    char* getTextB(char* buf, int size);

    void setClock(const VCT_datetime* t);
    void getClock(VCT_datetime* t);

private:
    LockedRecord<HostCfgData> data_;
};
