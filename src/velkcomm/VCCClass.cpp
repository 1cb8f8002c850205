// Builds the command frames of the ten services and decodes their replies.
#include "velkcomm/VCCClass.h"

#include <cstring>

#include "velkcomm/VCDataIntegrity.h"
#include "velkcomm/VCWire.h"
#include "platform/TextCopy.h"

// Turns service calls into command packets, and replies into status codes and values. A builder
// with a payload writes it into the packet first, then buildCommand adds header, length and
// integrity. The reply decoders check the message type before they read a payload, while the get
// and put helpers leave that check to their callers. Instance, connection and integrity are read
// from the proxy when a command is built, so they must be set before that.
VCCClass::VCCClass() : p_object_(nullptr), classId_(0), instance_(0), connInst_(0), p_integrity_(nullptr) {}

VCCClass::VCCClass(uint8_t classId, VCObject* object)
    : p_object_(object), classId_(classId), instance_(0), connInst_(0), p_integrity_(nullptr) {}

VCCClass::VCCClass(uint8_t classId, VCObject* object, uint8_t instance)
    : p_object_(object), classId_(classId), instance_(instance), connInst_(0), p_integrity_(nullptr) {}

VCCClass::~VCCClass() = default;

// Rejects three types by name and lets every other one through, so success does not prove a plain
// response; decodeSetAll, decodeReset and decodeDelete therefore compare with kMsgResponse
// themselves.
int VCCClass::acceptReply(const VCPacket& reply) {
    switch (reply.msgType()) {
        case VCPacket::kMsgNak:
        case VCPacket::kMsgCommand:
        case VCPacket::kMsgHeartbeat:
            return e_vcerrUnknownMsgId;
        default:
            return e_vcerrSuccess;
    }
}

void VCCClass::copyTextOut(const char* text, void* out, int outLen) {
    // Zero and negative lengths stop here, because the cast to size_t would turn a negative one
    // into a huge size.
    if (outLen > 0) copyText(static_cast<char*>(out), static_cast<size_t>(outLen), text);
}

int VCCClass::buildCommand(VCPacket& cmd, uint8_t service, uint8_t attrId, int payloadLen, bool useInstance) {
    // Instance byte 0 addresses the class as a whole, which is why create and the instance list
    // pass false for useInstance.
    const VCT_header h = {
        VCPacket::kMsgCommand, connInst_, service, classId_, static_cast<uint8_t>(useInstance ? instance_ : 0), attrId};
    cmd.setHeader(h);
    cmd.setPayloadLength(payloadLen);
    // Taken after header and payload length are set, so a later change to the covered bytes would
    // leave the value stale. Without an integrity object the value is 0.
    const uint16_t v = p_integrity_ ? p_integrity_->compute(cmd.integrityData(), cmd.integrityLength()) : 0;
    cmd.setIntegrity(v);
    return cmd.finalize();
}

int VCCClass::buildGetAll(VCPacket& cmd) {
    if (instance_ == 0 || p_object_ == nullptr) return e_vcerrNotAllowed;
    return buildCommand(cmd, kSvcGetAll, 0, 0, true);
}

int VCCClass::buildSetAll(VCPacket& cmd) {
    if (instance_ == 0 || p_object_ == nullptr) return e_vcerrNotAllowed;
    // The object writes straight into the packet's payload, bounded by its capacity, and the
    // returned count becomes the payload length.
    const int n = p_object_->serialize(cmd.payload(), cmd.payloadCapacity());
    if (n < 1) return e_vcerrNoRoom;
    return buildCommand(cmd, kSvcSetAll, 0, n, true);
}

int VCCClass::buildCreate(VCPacket& cmd) {
    return buildCommand(cmd, kSvcCreate, 0, 0, false);
}

int VCCClass::buildDelete(VCPacket& cmd, uint8_t instance) {
    // buildCommand reads the instance from the member, so it is swapped for the call: a proxy at
    // instance 3 that deletes 7 sends 7 and is back at 3 on return.
    const uint8_t keep = instance_;
    instance_ = instance;
    const int status = buildCommand(cmd, kSvcDelete, 0, 0, true);
    instance_ = keep;
    return status;
}

int VCCClass::buildGetInstanceList(VCPacket& cmd) {
    return buildCommand(cmd, kSvcGetInstanceList, 0, 0, false);
}

int VCCClass::decodeReply(const VCPacket& reply, void* param, int paramLen) {
    const int accepted = acceptReply(reply);
    if (accepted != e_vcerrSuccess) return accepted;
    switch (reply.service()) {
        case kSvcGetAttribute:
            return decodeGetAttribute(reply, reply.attrId(), param, paramLen);
        case kSvcSetAttribute:
            return decodeSetAttribute(reply, reply.attrId());
        case kSvcInvokeMethod:
            return decodeInvokeMethod(reply, reply.attrId(), param, paramLen);
        case kSvcGetAll:
            return decodeGetAll(reply);
        case kSvcSetAll:
            return decodeSetAll(reply);
        case kSvcValue16: {
            if (param == nullptr || paramLen < 2) return e_vcerrInvalidLength;
            uint16_t v = 0;
            const int status = decodeValue16(reply, v);
            // Copied on failure too: decodeValue16 has zeroed v by then, so param reads 0. The
            // create case below differs and leaves param untouched when it fails.
            std::memcpy(param, &v, sizeof v);
            return status;
        }
        case kSvcReset:
            return decodeReset(reply);
        case kSvcCreate: {
            if (param == nullptr || paramLen < 1) return e_vcerrInvalidLength;
            uint8_t n = 0;
            const int status = decodeCreate(reply, n);
            if (status == e_vcerrSuccess) *static_cast<uint8_t*>(param) = n;
            return status;
        }
        case kSvcDelete:
            return decodeDelete(reply);
        case kSvcGetInstanceList:
            return e_vcerrUnknown;  // lists are decoded only by decodeInstanceList
        default:
            return e_vcerrUnknownService;
    }
}

int VCCClass::decodeGetAll(const VCPacket& reply) {
    if (instance_ == 0 || p_object_ == nullptr) return e_vcerrNotAllowed;
    const int accepted = acceptReply(reply);
    if (accepted != e_vcerrSuccess) return accepted;
    // The values land in the attached object, not in a caller's buffer; a result of zero or less
    // is reported as a length error.
    const int n = p_object_->deserialize(reply.payload(), reply.payloadLength());
    return n > 0 ? e_vcerrSuccess : e_vcerrInvalidLength;
}

int VCCClass::decodeSetAll(const VCPacket& reply) {
    return reply.msgType() == VCPacket::kMsgResponse ? e_vcerrSuccess : e_vcerrUnknownMsgId;
}

int VCCClass::decodeReset(const VCPacket& reply) {
    return reply.msgType() == VCPacket::kMsgResponse ? e_vcerrSuccess : e_vcerrUnknownMsgId;
}

int VCCClass::decodeDelete(const VCPacket& reply) {
    return reply.msgType() == VCPacket::kMsgResponse ? e_vcerrSuccess : e_vcerrUnknownMsgId;
}

int VCCClass::decodeValue16(const VCPacket& reply, uint16_t& out) {
    out = 0;
    const int accepted = acceptReply(reply);
    if (accepted != e_vcerrSuccess) return accepted;
    if (reply.payloadLength() < 2) return e_vcerrInvalidLength;
    out = getBE16(reply.payload());
    return e_vcerrSuccess;
}

int VCCClass::decodeCreate(const VCPacket& reply, uint8_t& newInstance) {
    const int accepted = acceptReply(reply);
    if (accepted != e_vcerrSuccess) return accepted;
    // The new number comes from the reply's header, not its payload. The proxy's own instance
    // stays as it was, so a caller that wants to address the new one must call setInstance.
    newInstance = reply.instance();
    return e_vcerrSuccess;
}

int VCCClass::decodeInstanceList(const VCPacket& reply, int& count, uint8_t* classList, uint8_t* instList,
                                 int maxEntries) {
    count = 0;
    const int accepted = acceptReply(reply);
    if (accepted != e_vcerrSuccess) return accepted;
    const int len = reply.payloadLength();
    if (len < 1) return e_vcerrInvalidLength;
    if (classList == nullptr || instList == nullptr) return e_vcerrParamRange;
    const uint8_t* p = reply.payload();
    // The payload is a count byte followed by class and instance pairs. From here on count holds
    // the claimed number even if a check below fails, so the lists may be read only on success.
    count = p[0];
    if (count > maxEntries) return e_vcerrParamRange;
    // The pairs must all be in the payload the instrument sent.
    if (len < 1 + 2 * count) return e_vcerrInvalidLength;
    // With count 2 the payload needs 1 + 2 * 2 = 5 bytes; the second pair (i = 1) is read from
    // p[3] and p[4].
    for (int i = 0; i < count; ++i) {
        classList[i] = p[1 + 2 * i];
        instList[i] = p[2 + 2 * i];
    }
    return e_vcerrSuccess;
}

int VCCClass::putU8(VCPacket& cmd, uint8_t* cache, const void* value, int valueLen) {
    if (value == nullptr || valueLen < 1 || cmd.payloadCapacity() < 1) return e_vcerrInvalidLength;
    const uint8_t v = *static_cast<const uint8_t*>(value);
    cmd.payload()[0] = v;
    // The cache takes the value while the command is being built, before any reply has confirmed
    // it.
    if (cache) *cache = v;
    return e_vcerrSuccess;
}

int VCCClass::putU16(VCPacket& cmd, uint16_t* cache, const void* value, int valueLen) {
    if (value == nullptr || valueLen < 2 || cmd.payloadCapacity() < 2) return e_vcerrInvalidLength;
    uint16_t v;
    // Copied bytewise because the caller's pointer need not be aligned for a 16-bit access.
    std::memcpy(&v, value, sizeof v);
    putBE16(cmd.payload(), v);
    if (cache) *cache = v;
    return e_vcerrSuccess;
}

int VCCClass::putU32(VCPacket& cmd, uint32_t* cache, const void* value, int valueLen) {
    if (value == nullptr || valueLen < 4 || cmd.payloadCapacity() < 4) return e_vcerrInvalidLength;
    uint32_t v;
    std::memcpy(&v, value, sizeof v);
    putBE32(cmd.payload(), v);
    if (cache) *cache = v;
    return e_vcerrSuccess;
}

int VCCClass::getU8(const VCPacket& reply, uint8_t* cache, void* out, int outLen) {
    // Both lengths are checked before anything is stored, so a failure leaves cache and out
    // unchanged. With a null out only the cache is refreshed, and surplus payload bytes are
    // ignored.
    if (reply.payloadLength() < 1 || (out != nullptr && outLen < 1)) return e_vcerrNoRoom;
    const uint8_t v = reply.payload()[0];
    if (cache) *cache = v;
    if (out) *static_cast<uint8_t*>(out) = v;
    return e_vcerrSuccess;
}

int VCCClass::getU16(const VCPacket& reply, uint16_t* cache, void* out, int outLen) {
    if (reply.payloadLength() < 2 || (out != nullptr && outLen < 2)) return e_vcerrNoRoom;
    // The wire order is big-endian: payload bytes 0x01 0x2C give 300, which is cached and handed
    // out in host order.
    const uint16_t v = getBE16(reply.payload());
    if (cache) *cache = v;
    if (out) std::memcpy(out, &v, sizeof v);
    return e_vcerrSuccess;
}

int VCCClass::getU32(const VCPacket& reply, uint32_t* cache, void* out, int outLen) {
    if (reply.payloadLength() < 4 || (out != nullptr && outLen < 4)) return e_vcerrNoRoom;
    const uint32_t v = getBE32(reply.payload());
    if (cache) *cache = v;
    if (out) std::memcpy(out, &v, sizeof v);
    return e_vcerrSuccess;
}
