// The handshake, the command exchange with resynchronisation, and the disconnect.
#include "device/KVTClient.h"

#include <algorithm>

#include "device/KVTCInt.h"
#include "platform/Exc.h"
#include "platform/SysUtil.h"
#include "velkcomm/VCCClass.h"
#include "velkcomm/VCDataIntegrity.h"
#include "velkcomm/VCPacket.h"
#include "velkcomm/VCPacketAsm.h"
#include "velkcomm/VCStatus.h"

KVTClient::KVTClient(KVTCInt* p_int) : p_int_(p_int) {}

KVTClient::KVTClient(KVTCInt* p_int, const VCT_identity& identity) : p_int_(p_int) {
    setIdentity(identity);
}

KVTClient::~KVTClient() = default;

void KVTClient::setIdentity(const VCT_identity& record) {
    identClass_.identityObj().setRecord(record);
}

void KVTClient::getIdentity(VCT_identity& record) {
    identClass_.identityObj().getRecord(record);
}

int KVTClient::connect(const VCT_conn& conn) {
    connClass_.connectionObj().setRecord(conn);
    return handshake();
}

void KVTClient::getConnRecord(VCT_conn& conn) {
    connClass_.connectionObj().getRecord(conn);
}

uint8_t KVTClient::connInst() {
    return connClass_.connInst();
}

bool KVTClient::isConnected() {
    return p_int_ != nullptr && p_int_->isOpen() && connClass_.connInst() != 0 && identClass_.connInst() != 0;
}

int KVTClient::handshake() {
    uint8_t cmdBuf[kCmdBufSize];
    uint8_t replyBuf[kSmallBufSize];
    VCPacket cmd(cmdBuf, sizeof cmdBuf);
    VCPacket reply(replyBuf, sizeof replyBuf);
    int nak = 0;

    // 1. A connection instance of our own in class 1.
    cmd.clear();
    connClass_.buildCreate(cmd);
    int status = exchange(cmd, reply, kHandshakeTimeoutMs, nak);
    if (status != e_vcerrSuccess) return status;
    if (nak != e_vcerrSuccess) return nak;
    uint8_t inst = 0;
    status = connClass_.decodeCreate(reply, inst);
    if (status != e_vcerrSuccess) return status;
    connClass_.setInstance(inst);
    connClass_.setConnInst(inst);

    // 2. Our connection parameters on that instance.
    cmd.clear();
    connClass_.buildSetAll(cmd);
    status = exchange(cmd, reply, kHandshakeTimeoutMs, nak);
    if (status != e_vcerrSuccess) return status;
    if (nak != e_vcerrSuccess) return nak;
    connClass_.decodeSetAll(reply);

    // 3. Who we are, on instance 2 of the identity class; the connection
    // instance is filled in when the command goes out.
    cmd.clear();
    identClass_.setInstance(kClientIdentityInstance);
    identClass_.buildSetAll(cmd);
    status = exchange(cmd, reply, kHandshakeTimeoutMs, nak);
    if (status != e_vcerrSuccess) return status;
    if (nak == e_vcerrConnRejected) {
        connClass_.setConnInst(0);
        identClass_.setConnInst(0);
        return e_vcerrConnRejected;
    }
    if (nak != e_vcerrSuccess) return nak;
    identClass_.decodeSetAll(reply);
    identClass_.setConnInst(inst);
    return e_vcerrSuccess;
}

int KVTClient::queryHostIdentity(VCT_identity& record) {
    uint8_t cmdBuf[kSmallBufSize];
    uint8_t replyBuf[kCmdBufSize];
    VCPacket cmd(cmdBuf, sizeof cmdBuf);
    VCPacket reply(replyBuf, sizeof replyBuf);
    VCCIdentityClass host(kHostIdentityInstance);
    host.setConnInst(connClass_.connInst());
    cmd.clear();
    host.buildGetAll(cmd);
    int nak = 0;
    const int status = exchange(cmd, reply, kHandshakeTimeoutMs, nak);
    if (status != e_vcerrSuccess) return status;
    if (nak != e_vcerrSuccess) return nak;
    // A reply that is no identity must not pass for an empty one.
    const int decoded = host.decodeGetAll(reply);
    if (decoded != e_vcerrSuccess) return decoded;
    host.identityObj().getRecord(record);
    return e_vcerrSuccess;
}

int KVTClient::disconnect() {
    int result = e_vcerrSuccess;
    try {
        const uint8_t inst = connClass_.connInst();
        if (inst != 0) {
            uint8_t cmdBuf[kSmallBufSize];
            uint8_t replyBuf[kSmallBufSize];
            VCPacket cmd(cmdBuf, sizeof cmdBuf);
            VCPacket reply(replyBuf, sizeof replyBuf);
            cmd.clear();
            connClass_.buildDelete(cmd, inst);
            int nak = 0;
            exchange(cmd, reply, kHandshakeTimeoutMs, nak);
            result = connClass_.decodeDelete(reply);
            connClass_.setConnInst(0);
        }
    } catch (...) {}
    connClass_.setConnInst(0);
    identClass_.setConnInst(0);
    return result;
}

int KVTClient::prepareCommand(VCPacket& cmd) {
    VCT_header header{};
    cmd.getHeader(header);
    if (header.connInst != 0) return e_vcerrSuccess;
    header.connInst = connClass_.connInst();
    cmd.setHeader(header);
    VCDataIntegrity* p_integrity = p_int_ != nullptr ? p_int_->dataIntegrity() : nullptr;
    cmd.setIntegrity(p_integrity != nullptr ? p_integrity->compute(cmd.integrityData(), cmd.integrityLength()) : 0);
    return cmd.finalize();
}

int KVTClient::checkReply(int n, VCPacket& reply, int& nak) {
    nak = 0;
    int status = reply.parseReceived(n);
    if (status != e_vcerrSuccess) return status;
    VCDataIntegrity* p_integrity = p_int_ != nullptr ? p_int_->dataIntegrity() : nullptr;
    const uint16_t expected =
        p_integrity != nullptr ? p_integrity->compute(reply.integrityData(), reply.integrityLength()) : 0;
    if (expected != reply.integrity()) return e_vcerrIntegrity;
    if (reply.msgType() != VCPacket::kMsgNak) {
        nak = e_vcerrSuccess;
        return e_vcerrSuccess;
    }
    uint8_t code = 0;
    status = VCPacketAsm::getNakCode(reply, code);
    if (status == e_vcerrSuccess) nak = code;
    return status;
}

bool KVTClient::echoesCommand(const VCT_header& cmd, const VCT_header& reply) {
    if (reply.service != cmd.service || reply.classId != cmd.classId || reply.attrId != cmd.attrId) return false;
    // The answer to a create carries the new instance instead of ours.
    return cmd.service == VCCClass::kSvcCreate || reply.instance == cmd.instance;
}

int KVTClient::exchange(VCPacket& cmd, VCPacket& reply, int timeoutMs, int& nak) {
    nak = 0;
    if (p_int_ == nullptr) return e_vcerrUnknown;
    try {
        // Only the frame's length and header: zeroing the whole buffer (26000
        // bytes for the poll replies) on every exchange costs more than the
        // rest of an empty poll, and no decoder reads beyond the length.
        reply.clearFrame();
        const int prepared = prepareCommand(cmd);
        if (prepared != e_vcerrSuccess) return prepared;
        const VCT_header cmdHeader = cmd.header();

        // Whatever is still buffered belongs to an earlier exchange: a reply
        // that came after its exchange had timed out, or the tail of a frame
        // that a time-out cut. Drop it before asking anything new.
        p_int_->flushInput();
        // A command that did not leave gets no answer: nothing to wait for.
        if (p_int_->sendPacket(cmd, kSendTimeoutMs, kSendTries) != cmd.totalSize()) return e_vcerrUnknown;

        const uint64_t deadline = getTickCountMs() + static_cast<uint64_t>(std::max(timeoutMs, 0));
        int remaining = timeoutMs;
        for (;;) {
            const int n = p_int_->receivePacket(reply, remaining);
            const VCT_header header = reply.header();
            if (n == KVTCInt::kFrameTooLong) {
                // Our answer, but larger than the reply buffer: it was dropped whole.
                if (echoesCommand(cmdHeader, header)) {
                    reply.clearFrame();
                    return e_vcerrNoRoom;
                }
            } else if (n < VCPacket::kMinLength) {
                // No frame is this short: the stream is not at a frame start.
                // Drop what is buffered and wait for the answer to arrive whole.
                p_int_->flushInput();
            } else if (echoesCommand(cmdHeader, header)) {
                return checkReply(n, reply, nak);
            }
            // Not the answer to this command: skip it and keep waiting.
            const uint64_t now = getTickCountMs();
            if (now >= deadline) return e_vcerrUnknown;
            remaining = static_cast<int>(deadline - now);
            reply.clearFrame();
        }
    } catch (...) {
        // A time-out or a closed connection ends the exchange without a status.
        return e_vcerrUnknown;
    }
}
