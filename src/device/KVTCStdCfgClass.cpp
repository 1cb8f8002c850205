// Object and single-field codecs of the standard configuration class proxy.
#include "device/KVTCStdCfgClass.h"

#include <cstring>

// Encodes and decodes the instance attributes 32 to 41 of one measurement configuration, with cfg_
// as the local copy. A set writes the payload, updates cfg_ and then has buildCommand complete the
// command, so cfg_ changes before the instrument has answered. A decoded get updates cfg_ from the
// reply and hands the value to the caller. The two array attributes pass through cfg_, whose
// serializers produce and read the wire form; attribute 40 bypasses it. Other requests go to the
// base classes.
KVTCStdCfgClass::KVTCStdCfgClass() : KVTCConfigClass(kClassIdTracking, nullptr) {
    setObject(&cfg_);
}

// The base is constructed before the member cfg_, so the object is registered in the body, once it
// exists.
KVTCStdCfgClass::KVTCStdCfgClass(uint8_t classId) : KVTCConfigClass(classId, nullptr) {
    setObject(&cfg_);
}

KVTCStdCfgClass::KVTCStdCfgClass(uint8_t classId, uint8_t instance) : KVTCConfigClass(classId, nullptr, instance) {
    setObject(&cfg_);
}

int KVTCStdCfgClass::buildSetAttribute(VCPacket& cmd, uint8_t attrId, const void* value, int valueLen,
                                       bool instanceLevel) {
    // An attribute from 32 to 41 asked for at class level also goes to the base, because both
    // conditions must hold.
    if (!(instanceLevel && isOwnAttribute(attrId)))
        return KVTCConfigClass::buildSetAttribute(cmd, attrId, value, valueLen, instanceLevel);
    // The array cases copy straight from value, so null has to be stopped before the switch.
    if (value == nullptr) return e_vcerrInvalidLength;

    int status = e_vcerrSuccess;
    // One byte suits the single-byte attributes; wider cases replace it with their own length.
    int payloadLen = 1;
    // Read only after putU8 has seen that the caller's value holds a byte.
    const auto firstByte = [value] { return *static_cast<const uint8_t*>(value); };
    switch (attrId) {
        case kAttrNumFundamentals:
            status = putU8(cmd, nullptr, value, valueLen);
            if (status == e_vcerrSuccess) cfg_.setNumFundamentals(firstByte());  // keeps at most 3
            break;
        // The caller must supply the full array even when fewer fundamentals are in use. Both
        // sizes are checked before cfg_ is touched, so a short buffer or packet changes nothing.
        case kAttrFundamentals: {
            // The caller hands three fundamentals in their in-memory form.
            if (valueLen < static_cast<int>(sizeof(StdCfgFund)) * StdCfgObj::kMaxFundamentals ||
                cmd.payloadCapacity() < StdCfgObj::kFundamentalsWireSize)
                return e_vcerrInvalidLength;
            StdCfgFund funds[StdCfgObj::kMaxFundamentals];
            std::memcpy(funds, value, sizeof funds);
            // The array goes into cfg_ first and is then serialized from there, so the payload is
            // the object's wire form and not the caller's memory layout.
            cfg_.setFundamentals(funds, StdCfgObj::kMaxFundamentals);
            payloadLen = cfg_.serializeFundamentals(cmd.payload(), cmd.payloadCapacity());
            if (payloadLen != StdCfgObj::kFundamentalsWireSize) return e_vcerrInvalidLength;
            break;
        }
        case kAttrDataUpdateRate: {
            uint32_t rate = 0;
            status = putU32(cmd, &rate, value, valueLen);
            // The rate travels as an unsigned 32-bit pattern, and the cast gives it back its sign:
            // 0xFFFFFFFF is stored as -1.
            if (status == e_vcerrSuccess) cfg_.setDataUpdateRate(static_cast<int32_t>(rate));
            payloadLen = 4;
            break;
        }
        case kAttrAvgWindow:
            status = putU8(cmd, nullptr, value, valueLen);
            if (status == e_vcerrSuccess) cfg_.setAvgWindow(firstByte());  // keeps at most 7
            break;
        case kAttrAvgChangePerc: {
            uint16_t perc = 0;
            status = putU16(cmd, &perc, value, valueLen);
            if (status == e_vcerrSuccess) cfg_.setAvgChangePerc(perc);
            payloadLen = 2;
            break;
        }
        case kAttrDeembedOpts:
            status = putU8(cmd, nullptr, value, valueLen);
            if (status == e_vcerrSuccess) cfg_.setDeembedOpts(firstByte());
            break;
        case kAttrNumSegments:
            status = putU8(cmd, nullptr, value, valueLen);
            if (status == e_vcerrSuccess) cfg_.setNumSegments(firstByte());  // keeps at most 10
            break;
        // Follows the same path as the fundamentals: a full array of kMaxSegments, sizes checked
        // first, then through cfg_ to the wire form.
        case kAttrSegments: {
            if (valueLen < static_cast<int>(sizeof(DeembedSegment)) * StdCfgObj::kMaxSegments ||
                cmd.payloadCapacity() < StdCfgObj::kSegmentsWireSize)
                return e_vcerrInvalidLength;
            DeembedSegment segments[StdCfgObj::kMaxSegments];
            std::memcpy(segments, value, sizeof segments);
            cfg_.setSegments(segments, StdCfgObj::kMaxSegments);
            payloadLen = cfg_.serializeSegments(cmd.payload(), cmd.payloadCapacity());
            if (payloadLen != StdCfgObj::kSegmentsWireSize) return e_vcerrInvalidLength;
            break;
        }
        // The value goes into the command alone, so cfg_ can't tell later what was sent.
        case kAttrSwitch:
            status = putU8(cmd, nullptr, value, valueLen);
            break;
        case kAttrNumStates:
            status = putU8(cmd, nullptr, value, valueLen);
            if (status == e_vcerrSuccess) cfg_.setNumStates(firstByte());  // keeps at most 4
            break;
        default:
            return e_vcerrUnknownAttribute;
    }
    // The scalar cases leave their failure in status and meet here, so no command is built from a
    // rejected value. The array cases return their errors directly.
    if (status != e_vcerrSuccess) return status;
    return buildCommand(cmd, kSvcSetAttribute, attrId, payloadLen, true);
}

int KVTCStdCfgClass::decodeOwnAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) {
    int status = e_vcerrSuccess;
    uint8_t byte = 0;
    switch (attrId) {
        case kAttrNumFundamentals:
            status = getU8(reply, &byte, out, outLen);
            if (status == e_vcerrSuccess) cfg_.setNumFundamentals(byte);
            return status;
        case kAttrFundamentals: {
            // This attribute needs a caller's buffer: with a null out it fails before cfg_ is
            // updated. The buffer must hold the full array, even though fewer entries may be
            // copied below.
            if (out == nullptr || outLen < static_cast<int>(sizeof(StdCfgFund)) * StdCfgObj::kMaxFundamentals ||
                reply.payloadLength() < StdCfgObj::kFundamentalsWireSize)
                return e_vcerrNoRoom;
            if (cfg_.deserializeFundamentals(reply.payload(), reply.payloadLength()) !=
                StdCfgObj::kFundamentalsWireSize)
                return e_vcerrNoRoom;
            // As many as the object counts as in use.
            StdCfgFund funds[StdCfgObj::kMaxFundamentals];
            // With a count of 2, two entries are written and the third slot of the caller's buffer
            // keeps its old content. The caller therefore needs attribute 32 to know how many
            // entries are valid.
            const int n = cfg_.getFundamentals(funds, StdCfgObj::kMaxFundamentals);
            // Testing n first keeps a negative count from turning into a huge size in the cast.
            if (n > 0) std::memcpy(out, funds, sizeof(StdCfgFund) * static_cast<size_t>(n));
            return e_vcerrSuccess;
        }
        case kAttrDataUpdateRate: {
            uint32_t rate = 0;
            status = getU32(reply, &rate, out, outLen);
            if (status == e_vcerrSuccess) cfg_.setDataUpdateRate(static_cast<int32_t>(rate));
            return status;
        }
        case kAttrAvgWindow:
            status = getU8(reply, &byte, out, outLen);
            if (status == e_vcerrSuccess) cfg_.setAvgWindow(byte);
            return status;
        case kAttrAvgChangePerc: {
            uint16_t perc = 0;
            status = getU16(reply, &perc, out, outLen);
            if (status == e_vcerrSuccess) cfg_.setAvgChangePerc(perc);
            return status;
        }
        case kAttrDeembedOpts:
            status = getU8(reply, &byte, out, outLen);
            if (status == e_vcerrSuccess) cfg_.setDeembedOpts(byte);
            return status;
        case kAttrNumSegments:
            status = getU8(reply, &byte, out, outLen);
            if (status == e_vcerrSuccess) cfg_.setNumSegments(byte);
            return status;
        case kAttrSegments: {
            // As for the fundamentals, a null or short buffer, or a short reply, is refused while
            // cfg_ is still unchanged.
            if (out == nullptr || outLen < static_cast<int>(sizeof(DeembedSegment)) * StdCfgObj::kMaxSegments ||
                reply.payloadLength() < StdCfgObj::kSegmentsWireSize)
                return e_vcerrNoRoom;
            if (cfg_.deserializeSegments(reply.payload(), reply.payloadLength()) != StdCfgObj::kSegmentsWireSize)
                return e_vcerrNoRoom;
            DeembedSegment segments[StdCfgObj::kMaxSegments];
            const int n = cfg_.getSegments(segments, StdCfgObj::kMaxSegments);
            // Only the n entries the object returned are copied; slots beyond them in the caller's
            // buffer are not cleared.
            if (n > 0) std::memcpy(out, segments, sizeof(DeembedSegment) * static_cast<size_t>(n));
            return e_vcerrSuccess;
        }
        case kAttrSwitch:
            // Null stands where the other cases pass a local, since there is no field in cfg_ to
            // update.
            return getU8(reply, nullptr, out, outLen);
        case kAttrNumStates:
            status = getU8(reply, &byte, out, outLen);
            if (status == e_vcerrSuccess) cfg_.setNumStates(byte);
            return status;
        // Attributes 32 to 41 each have a case above, so this catches only ids outside the range
        // isOwnAttribute accepts.
        default:
            return e_vcerrUnknownAttribute;
    }
}
