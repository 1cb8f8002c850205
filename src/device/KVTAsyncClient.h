// A device client whose replies are read by someone else: whoever owns the
// stream hands each incoming reply to deliverReply(), and exchange() waits for
// it instead of reading the stream itself.
#pragma once

#include <cstdint>

#include "device/KVTClient.h"
#include "platform/CriticalSection.h"
#include "platform/ManualEvent.h"

class KVTAsyncClient : public KVTClient {
public:
    explicit KVTAsyncClient(KVTCInt* p_int);
    KVTAsyncClient(KVTCInt* p_int, const VCT_identity& identity);

    // Sends cmd and waits up to timeoutMs for the reply to be delivered.
    // 0 (nak 0) when none comes in time, 18 when the wait was ended without
    // a reply (abortWait); it throws nothing, like KVTClient::exchange.
    int exchange(VCPacket& cmd, VCPacket& reply, int timeoutMs, int& nak) override;
    // Hands an incoming reply of n body bytes to the waiting exchange, if any.
    virtual void deliverReply(int n, const VCPacket& packet);
    // Ends a waiting exchange without a reply.
    virtual void abortWait();
    // Announces the packet the next reply is to be copied into.
    virtual void expectReply(VCPacket* packet);

private:
    CriticalSection lock_;
    ManualEvent replyEvent_;
    VCPacket* p_expected_;
    int deliveredLength_;
};
