// Exchanges whose replies another reader hands over through deliverReply().
#include "device/KVTAsyncClient.h"

#include <algorithm>
#include <cstring>

#include "device/KVTCInt.h"
#include "platform/Waitable.h"
#include "velkcomm/VCStatus.h"

// Splits an exchange between two threads: exchange() announces its reply packet with
// expectReply(), sends the command and sleeps on an event until deliverReply() has copied a reply
// into that packet, abortWait() is called or the time runs out. The lock guards the single packet
// slot and the delivered length, so one exchange at a time can wait.
KVTAsyncClient::KVTAsyncClient(KVTCInt* p_int) : KVTClient(p_int), p_expected_(nullptr), deliveredLength_(0) {}

KVTAsyncClient::KVTAsyncClient(KVTCInt* p_int, const VCT_identity& identity)
    : KVTClient(p_int, identity), p_expected_(nullptr), deliveredLength_(0) {}

void KVTAsyncClient::expectReply(VCPacket* packet) {
    CSLock guard(lock_);
    replyEvent_.reset();
    deliveredLength_ = 0;
    p_expected_ = packet;
}

void KVTAsyncClient::deliverReply(int n, const VCPacket& packet) {
    CSLock guard(lock_);
    if (p_expected_ == nullptr || p_expected_->buffer() == nullptr || packet.buffer() == nullptr) return;
    const int bytes = std::min(p_expected_->capacity(), packet.capacity());
    std::memcpy(p_expected_->buffer(), packet.buffer(), static_cast<size_t>(bytes));
    deliveredLength_ = n;
    // Emptying the slot makes the delivery one-shot: a second reply is dropped instead of
    // overwriting the first.
    p_expected_ = nullptr;
    replyEvent_.set();
}

void KVTAsyncClient::abortWait() {
    replyEvent_.set();
}

int KVTAsyncClient::exchange(VCPacket& cmd, VCPacket& reply, int timeoutMs, int& nak) {
    nak = 0;
    if (deviceInterface() == nullptr) return e_vcerrUnknown;
    // Cleared before the packet is announced, so an early delivery is kept.
    reply.clear();
    expectReply(&reply);
    const int prepared = prepareCommand(cmd);
    if (prepared != e_vcerrSuccess) {
        expectReply(nullptr);
        return prepared;
    }
    deviceInterface()->sendPacket(cmd, kSendTimeoutMs, kSendTries);
    const int waited = replyEvent_.wait(timeoutMs);
    int length = 0;
    {
        CSLock guard(lock_);
        length = deliveredLength_;
        p_expected_ = nullptr;  // a reply that comes later finds nobody waiting
    }
    if (waited == Waitable::kWaitSignalled && length >= 1) return checkReply(length, reply, nak);
    // Like every device client's exchange: no reply in time is status 0, so
    // the class clients retry it as they retry any unanswered request.
    if (waited == Waitable::kWaitTimeout) return e_vcerrUnknown;
    return e_vcerrFatal;
}
