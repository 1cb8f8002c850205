// Sends finalized frames with retries and reads one length-prefixed frame at a time.
#include "device/KVTCInt.h"

#include <algorithm>

#include "platform/Exc.h"
#include "platform/SysUtil.h"
#include "platform/Waitable.h"
#include "velkcomm/CommRsc.h"
#include "velkcomm/VCDataIntegrity.h"
#include "velkcomm/VCPacket.h"
#include "velkcomm/VCPacketAsm.h"
#include "velkcomm/VCStatus.h"

KVTCInt::KVTCInt(CommRsc* rsc) : p_rsc_(rsc), closed_() {}

KVTCInt::~KVTCInt() = default;

bool KVTCInt::open() {
    if (p_rsc_ == nullptr) return false;
    closed_.reset();
    if (!p_rsc_->isOpen()) p_rsc_->open();
    return p_rsc_->isOpen();
}

void KVTCInt::close() {
    closed_.set();
    if (p_rsc_ == nullptr) return;
    try {
        p_rsc_->close();
    } catch (...) {}
}

bool KVTCInt::isOpen() {
    return p_rsc_ != nullptr && p_rsc_->isOpen();
}

int KVTCInt::sendPacket(VCPacket& packet, int timeoutMs, int tries) {
    if (p_rsc_ == nullptr) return 0;
    for (int attempt = 0; attempt < tries; ++attempt) {
        {
            CSLock guard(lock_);
            const int total = packet.totalSize();
            int written = 0;
            try {
                written = p_rsc_->write(packet.buffer(), total, timeoutMs);
            } catch (const Exc&) {
                written = 0;
            }
            if (written == total) return total;
            if (tries <= 1 || !p_rsc_->isOpen()) return 0;
        }
        if (attempt + 1 < tries && !pauseBeforeRetry(kRetryPauseMs)) return 0;
    }
    return 0;
}

bool KVTCInt::pauseBeforeRetry(int ms) {
    return closed_.wait(ms) != Waitable::kWaitSignalled;
}

int KVTCInt::receivePacket(VCPacket& packet, int timeoutMs) {
    // The length field and header only: a frame's decoders read no further
    // than its received length, and zeroing a 26000-byte reply buffer per
    // frame costs more than the rest of an empty poll.
    packet.clearFrame();
    if (p_rsc_ == nullptr) return 0;
    uint8_t* p_buf = packet.buffer();
    if (p_buf == nullptr || packet.capacity() < VCPacket::kMinCapacity) return 0;
    if (p_rsc_->read(p_buf, kLengthFieldSize, timeoutMs) != kLengthFieldSize) return 0;
    const int length = (static_cast<int>(p_buf[0]) << 8) | p_buf[1];
    const int room = packet.payloadCapacity();
    const int m = std::min(length, room);
    // The body gets the whole time-out again once its length is known.
    const uint64_t deadline = getTickCountMs() + static_cast<uint64_t>(std::max(timeoutMs, 0));
    const int got = readFully(p_buf + kLengthFieldSize, m, deadline);
    if (length > room) {
        // The frame does not fit: take the rest of it off the stream so the next
        // read starts at the next length field, and report it as too long.
        uint8_t scratch[kReadChunk];
        int rest = length - got;
        while (rest > 0) {
            const int chunk = std::min(rest, kReadChunk);
            const int dropped = readFully(scratch, chunk, deadline);
            if (dropped <= 0) break;
            rest -= dropped;
        }
        return kFrameTooLong;
    }
    return got;
}

int KVTCInt::readFully(uint8_t* buffer, int n, uint64_t deadline) {
    // In pieces no larger than any receive FIFO, so a long frame never waits
    // for more bytes than the resource can hold at once.
    int total = 0;
    while (total < n) {
        const uint64_t now = getTickCountMs();
        const int left = now < deadline ? static_cast<int>(deadline - now) : 0;
        const int chunk = std::min(n - total, kReadChunk);
        const int got = p_rsc_->read(buffer + total, chunk, left);
        if (got <= 0) break;
        total += got;
    }
    return total;
}

int KVTCInt::sendHeartbeat(uint8_t connInst, int timeoutMs) {
    uint8_t buf[kSmallPacketSize] = {};
    VCPacket packet(buf, sizeof buf);
    if (VCPacketAsm::makeHeartbeat(packet, connInst, dataIntegrity()) != e_vcerrSuccess) return 0;
    return sendPacket(packet, timeoutMs, kSendTries);
}

int KVTCInt::writeBytes(const uint8_t* buffer, int n, int timeoutMs) {
    if (p_rsc_ == nullptr || buffer == nullptr) return 0;
    for (int attempt = 0; attempt < kSendTries; ++attempt) {
        {
            CSLock guard(lock_);
            int written = 0;
            try {
                written = p_rsc_->tryWrite(buffer, n, timeoutMs);
            } catch (const Exc&) {
                written = -1;
            }
            if (written == n) return n;
            if (!p_rsc_->isOpen()) return 0;
        }
        if (attempt + 1 < kSendTries && !pauseBeforeRetry(kRetryPauseMs)) return 0;
    }
    return 0;
}

int KVTCInt::readBytes(uint8_t* buffer, int n, int timeoutMs) {
    if (buffer == nullptr) return 0;
    if (n > 0) buffer[0] = 0;
    if (p_rsc_ == nullptr) return 0;
    for (int attempt = 0; attempt < kSendTries; ++attempt) {
        {
            CSLock guard(lock_);
            int got = 0;
            try {
                got = p_rsc_->tryRead(buffer, n, timeoutMs);
            } catch (const Exc&) {
                got = 0;
            }
            if (got > 0) return got;
        }
        if (attempt + 1 < kSendTries && !pauseBeforeRetry(kReadPauseMs)) return 0;
    }
    return 0;
}

int KVTCInt::sendAck(const VCT_header& header, uint8_t connInst, int timeoutMs) {
    uint8_t buf[kSmallPacketSize] = {};
    VCPacket packet(buf, sizeof buf);
    packet.clear();
    if (VCPacketAsm::makeAck(packet, header, connInst, dataIntegrity()) != e_vcerrSuccess) return 0;
    return sendPacket(packet, timeoutMs, kSendTries);
}

int KVTCInt::sendNak(const VCT_header& header, uint8_t code, int timeoutMs) {
    uint8_t buf[kNakPacketSize] = {};
    VCPacket packet(buf, sizeof buf);
    if (VCPacketAsm::makeNak(packet, header, code, dataIntegrity()) != e_vcerrSuccess) return 0;
    return sendPacket(packet, timeoutMs, kSendTries);
}

VCDataIntegrity* KVTCInt::dataIntegrity() {
    return p_rsc_ != nullptr ? &p_rsc_->dataIntegrity() : nullptr;
}

void KVTCInt::flushInput() {
    if (p_rsc_ != nullptr) p_rsc_->flushInput();
}
