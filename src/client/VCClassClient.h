// Base of the class clients: one object per instrument class that carries out
// whole requests on it (build the command with the class proxy, exchange it
// through the device client under the connection's exchange lock, decode).
#pragma once

#include <cstdint>
#include <memory>

#include "velkcomm/VCPacket.h"

class CriticalSection;
class KVTClient;
class VCCClass;

class VCClassClient {
public:
    // Time allowed to a request, and to one attempt of it: a request is
    // tried timeoutMs / kAttemptTimeoutMs times (at least once).
    static constexpr int kCmdTimeoutMs = 100000;
    static constexpr int kAttemptTimeoutMs = 2000;

    // deviceClient and lock are not owned; lock may be null. proxy is owned by
    // the concrete client, which may also hand it over later with setProxy()
    // once it is constructed.
    VCClassClient(KVTClient* deviceClient, VCCClass* proxy, int cmdCap, int replyCap, CriticalSection* lock);
    virtual ~VCClassClient();

    VCClassClient(const VCClassClient&) = delete;
    VCClassClient& operator=(const VCClassClient&) = delete;

    // The class's principal read. Every request returns its status: the
    // builder's status when the command could not be built, the exchange
    // status or the instrument's NAK code when the exchange failed, else the
    // decoder's status (1 when the reply was taken).
    virtual int read() = 0;

    // One request with retries: attempts of kAttemptTimeoutMs while the
    // instrument does not answer; a NAK or a success ends it at once.
    virtual int issueCmd(VCPacket& cmd, VCPacket& reply, int timeoutMs);

    KVTClient* deviceClient() const { return p_deviceClient_; }
    CriticalSection* lock() const { return p_lock_; }

protected:
    // One request over fresh packets on the client's buffers: build the
    // command, issue it, decode the reply. The first status other than 1 ends it.
    template <class Build, class Decode>
    int request(Build build, Decode decode, int timeoutMs = kCmdTimeoutMs) {
        VCPacket cmd(p_cmdBuf_.get(), cmdCap_);
        VCPacket reply(p_replyBuf_.get(), replyCap_);
        int status = build(cmd);
        if (status != 1) return status;
        status = issueCmd(cmd, reply, timeoutMs);
        if (status != 1) return status;
        return decode(static_cast<const VCPacket&>(reply));
    }

    uint8_t* cmdBuf() const { return p_cmdBuf_.get(); }
    int cmdCap() const { return cmdCap_; }
    uint8_t* replyBuf() const { return p_replyBuf_.get(); }
    int replyCap() const { return replyCap_; }
    VCCClass* proxy() const { return p_proxy_; }
    void setProxy(VCCClass* proxy) { p_proxy_ = proxy; }

private:
    KVTClient* p_deviceClient_;
    VCCClass* p_proxy_;
    CriticalSection* p_lock_;
    int cmdCap_;
    std::unique_ptr<uint8_t[]> p_cmdBuf_;
    int replyCap_;
    std::unique_ptr<uint8_t[]> p_replyBuf_;
};
