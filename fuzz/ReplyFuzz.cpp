// A received frame body as the device client takes it off the stream: the
// reply check (length, integrity, NAK code) and then every reply decoder of
// the class proxies the library talks to, with caller buffers of exactly the
// size they are told. Input: a selector byte (reply buffer size and how the
// received count relates to the body), the caller's buffer size, the caller's
// list size, then the body bytes that stand at offset 2 of the reply.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "device/KVTCAttnCfgClass.h"
#include "device/KVTCAvgExCfgClass.h"
#include "device/KVTCComponentInfoClass.h"
#include "device/KVTCFeatureClass.h"
#include "device/KVTCHostCfgClass.h"
#include "device/KVTCInt.h"
#include "device/KVTCStdCfgClass.h"
#include "device/KVTClient.h"
#include "velkcomm/VCCConnectionClass.h"
#include "velkcomm/VCCIdentityClass.h"
#include "velkcomm/VCCSupervisorClass.h"
#include "velkcomm/VCPacket.h"

namespace {

// The reply buffers the library uses: device client, class clients, acquisition.
const int kReplyCapacities[] = {10, 20, 110, 600, 28000};

void decodeWithEveryProxy(const VCPacket& reply, int outLen, int maxEntries) {
    std::vector<std::unique_ptr<VCCClass>> proxies;
    proxies.emplace_back(new VCCConnectionClass(reply.instance()));
    proxies.emplace_back(new VCCIdentityClass(reply.instance()));
    proxies.emplace_back(new VCCSupervisorClass(1));
    proxies.emplace_back(new KVTCAttnCfgClass(1));
    proxies.emplace_back(new KVTCAvgExCfgClass(1));
    proxies.emplace_back(new KVTCHostCfgClass(1));
    proxies.emplace_back(new KVTCStdCfgClass(KVTCStdCfgClass::kClassIdTracking, 1));
    proxies.emplace_back(new KVTCStdCfgClass(KVTCStdCfgClass::kClassIdCalibration, 1));
    proxies.emplace_back(new KVTCComponentInfoClass(1));
    proxies.emplace_back(new KVTCFeatureClass(1));

    // NAKs, commands and heartbeats are never taken as a reply; the replies
    // without data are taken only as message type 1.
    const uint8_t type = reply.msgType();
    const bool neverReply =
        type == VCPacket::kMsgNak || type == VCPacket::kMsgCommand || type == VCPacket::kMsgHeartbeat;
    const bool plainReply = type == VCPacket::kMsgResponse;

    for (auto& p : proxies) {
        // Exactly outLen bytes, so a decoder writing past what it was told is caught.
        std::vector<uint8_t> out(static_cast<size_t>(outLen) + (outLen == 0 ? 1 : 0));
        uint8_t* p_out = outLen == 0 ? nullptr : out.data();
        const uint8_t attrs[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  32, 33, 34, 35,
                                 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, reply.attrId()};
        for (uint8_t a : attrs) {
            const int got = p->decodeGetAttribute(reply, a, p_out, outLen);
            if (neverReply) FUZZ_CHECK(got != 1);
            const int set = p->decodeSetAttribute(reply, a);
            if (neverReply) FUZZ_CHECK(set != 1);
        }
        if (neverReply)
            FUZZ_CHECK(p->decodeGetAll(reply) != 1);
        else
            (void)p->decodeGetAll(reply);
        FUZZ_CHECK((p->decodeSetAll(reply) == 1) == plainReply);
        FUZZ_CHECK((p->decodeReset(reply) == 1) == plainReply);
        FUZZ_CHECK((p->decodeDelete(reply) == 1) == plainReply);
        uint16_t v16 = 0;
        const int st16 = p->decodeValue16(reply, v16);
        if (neverReply) FUZZ_CHECK(st16 != 1);
        if (st16 == 1) FUZZ_CHECK(reply.payloadLength() >= 2);
        uint8_t created = 0;
        const int stCreate = p->decodeCreate(reply, created);
        if (neverReply) FUZZ_CHECK(stCreate != 1);
        if (stCreate == 1) FUZZ_CHECK(created == reply.instance());
        int count = -1;
        std::vector<uint8_t> classes(static_cast<size_t>(maxEntries) + 1), insts(static_cast<size_t>(maxEntries) + 1);
        const int st = p->decodeInstanceList(reply, count, classes.data(), insts.data(), maxEntries);
        if (neverReply) FUZZ_CHECK(st != 1);
        if (st == 1) FUZZ_CHECK(count >= 0 && count <= maxEntries && reply.payloadLength() >= 1 + 2 * count);
        const int stReply = p->decodeReply(reply, p_out, outLen);
        if (neverReply) FUZZ_CHECK(stReply != 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t sel = data[0];
    const int outLen = data[1];
    const int maxEntries = data[2] % 64;
    const uint8_t* body = data + 3;
    const int bodyLen = static_cast<int>(size - 3 > 30000 ? 30000 : size - 3);

    const int capacity = kReplyCapacities[(sel & 0x0F) % 5];
    std::vector<uint8_t> buf(static_cast<size_t>(capacity), 0);
    // The frame reader never puts more than the payload capacity plus header
    // and integrity behind the length field.
    const int stored = bodyLen < capacity - 2 ? bodyLen : capacity - 2;
    if (stored > 0) std::memcpy(buf.data() + 2, body, static_cast<size_t>(stored));
    // Usually the count read; sometimes a count that does not match the buffer.
    int n = stored;
    if (sel & 0x80) n = bodyLen;
    if (sel & 0x40) n = static_cast<int>(sel & 0x3F) - 8;

    VCPacket reply(buf.data(), capacity);
    KVTCInt noResource(nullptr);
    KVTClient client(&noResource);
    int nak = -1;
    const int status = client.checkReply(n, reply, nak);
    FUZZ_CHECK(status == 1 || status == 10 || status == 12 || status == 16);
    if (status != 1) return 0;
    FUZZ_CHECK(reply.length() == n);
    FUZZ_CHECK(reply.totalSize() <= capacity);
    FUZZ_CHECK(reply.payloadLength() <= reply.payloadCapacity());
    FUZZ_CHECK(reply.msgType() == VCPacket::kMsgNak ? nak == reply.payload()[0] : nak == 1);
    decodeWithEveryProxy(reply, outLen, maxEntries);
    return 0;
}
