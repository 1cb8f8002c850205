// Client-side proxy of one class of the instrument: remembers which class,
// instance and connection it speaks for and which object carries the
// instance's attributes, builds the command packet of each of the ten
// services and decodes the replies. Subclasses add the attribute and method
// tables of a particular class.
#pragma once

#include <cstdint>

#include "velkcomm/VCObject.h"
#include "velkcomm/VCPacket.h"
#include "velkcomm/VCStatus.h"

class VCDataIntegrity;

class VCCClass {
public:
    // Service codes (header byte 4).
    static constexpr uint8_t kSvcGetAttribute = 1;
    static constexpr uint8_t kSvcSetAttribute = 2;
    static constexpr uint8_t kSvcInvokeMethod = 3;
    static constexpr uint8_t kSvcGetAll = 4;
    static constexpr uint8_t kSvcSetAll = 5;
    static constexpr uint8_t kSvcValue16 = 6;
    static constexpr uint8_t kSvcReset = 7;
    static constexpr uint8_t kSvcCreate = 8;
    static constexpr uint8_t kSvcDelete = 9;
    static constexpr uint8_t kSvcGetInstanceList = 10;

    VCCClass();
    VCCClass(uint8_t classId, VCObject* object);
    VCCClass(uint8_t classId, VCObject* object, uint8_t instance);
    virtual ~VCCClass();

    VCCClass(const VCCClass&) = delete;
    VCCClass& operator=(const VCCClass&) = delete;

    virtual void setClassId(uint8_t id) { classId_ = id; }
    virtual uint8_t classId() const { return classId_; }
    virtual void setInstance(uint8_t n) { instance_ = n; }
    virtual uint8_t instance() const { return instance_; }
    virtual void setDataIntegrity(VCDataIntegrity* integrity) { p_integrity_ = integrity; }
    virtual VCDataIntegrity* dataIntegrity() const { return p_integrity_; }
    virtual void setObject(VCObject* object) { p_object_ = object; }
    virtual VCObject* object() const { return p_object_; }
    virtual void setConnInst(uint8_t id) { connInst_ = id; }
    virtual uint8_t connInst() const { return connInst_; }

    // Per-class attribute and method tables. value/param point to the caller's
    // value in host order with its length.
    virtual int buildGetAttribute(VCPacket& cmd, uint8_t attrId, bool instanceLevel) = 0;
    virtual int buildSetAttribute(VCPacket& cmd, uint8_t attrId, const void* value, int valueLen,
                                  bool instanceLevel) = 0;
    virtual int buildInvokeMethod(VCPacket& cmd, uint8_t methodId, const void* param, int paramLen,
                                  bool instanceLevel) = 0;
    virtual int buildReset(VCPacket& cmd, bool instanceLevel) = 0;

    // 21 without instance or object, else service 4 to the instance.
    virtual int buildGetAll(VCPacket& cmd);
    // 21 without instance or object, 16 when the object serialises to nothing,
    // else service 5 carrying the serialised object.
    virtual int buildSetAll(VCPacket& cmd);
    virtual int buildCreate(VCPacket& cmd);
    // Service 9 to the given instance; the proxy keeps its own instance.
    virtual int buildDelete(VCPacket& cmd, uint8_t instance);
    virtual int buildGetInstanceList(VCPacket& cmd);

    // Dispatches on the reply's service code.
    virtual int decodeReply(const VCPacket& reply, void* param, int paramLen);
    virtual int decodeGetAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) = 0;
    virtual int decodeSetAttribute(const VCPacket& reply, uint8_t attrId) = 0;
    virtual int decodeInvokeMethod(const VCPacket& reply, uint8_t methodId, void* out, int outLen) = 0;
    virtual int decodeGetAll(const VCPacket& reply);
    virtual int decodeSetAll(const VCPacket& reply);
    virtual int decodeValue16(const VCPacket& reply, uint16_t& out);
    virtual int decodeReset(const VCPacket& reply);
    virtual int decodeCreate(const VCPacket& reply, uint8_t& newInstance);
    virtual int decodeDelete(const VCPacket& reply);
    // count := the reply's count byte (also when it exceeds maxEntries: 15);
    // the lists are filled only when all entries fit and the payload holds them.
    virtual int decodeInstanceList(const VCPacket& reply, int& count, uint8_t* classList, uint8_t* instList,
                                   int maxEntries);

    // The builder every other ends in: header, payload length (payload already
    // in place), integrity, finalize.
    virtual int buildCommand(VCPacket& cmd, uint8_t service, uint8_t attrId, int payloadLen, bool useInstance);

    // Value codecs: cache (may be null) is where the proxy keeps its copy of the
    // attribute; value/out the caller's buffer (host order) and its length.
    virtual int putU8(VCPacket& cmd, uint8_t* cache, const void* value, int valueLen);
    virtual int putU16(VCPacket& cmd, uint16_t* cache, const void* value, int valueLen);
    virtual int putU32(VCPacket& cmd, uint32_t* cache, const void* value, int valueLen);
    virtual int getU8(const VCPacket& reply, uint8_t* cache, void* out, int outLen);
    virtual int getU16(const VCPacket& reply, uint16_t* cache, void* out, int outLen);
    virtual int getU32(const VCPacket& reply, uint32_t* cache, void* out, int outLen);

    // 4 for a NAK, command or heartbeat where a reply is expected, else 1.
    static int acceptReply(const VCPacket& reply);
    // Hands a decoded text to the caller's buffer (may be null), cut to its
    // length and always terminated.
    static void copyTextOut(const char* text, void* out, int outLen);

protected:
    VCObject* p_object_;
    uint8_t classId_;
    uint8_t instance_;
    uint8_t connInst_;
    VCDataIntegrity* p_integrity_;
};
