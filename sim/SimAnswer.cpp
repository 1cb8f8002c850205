#include "SimAnswer.h"

namespace {

SimReply answer(const VCT_header& h, uint8_t msgType, SimAnswer::Bytes payload) {
    SimReply r;
    r.header = h;
    r.header.msgType = msgType;
    r.payload = std::move(payload);
    return r;
}

}  // namespace

SimReply SimAnswer::nak(uint8_t code) {
    SimReply r;
    r.nakCode = code;
    return r;
}

SimReply SimAnswer::response(const SimRequest& r, Bytes payload) {
    return answer(r.h, VCPacket::kMsgResponse, std::move(payload));
}

SimReply SimAnswer::methodReply(const SimRequest& r, Bytes payload) {
    return answer(r.h, VCPacket::kMsgMethodReply, std::move(payload));
}

SimReply SimAnswer::u8(const SimRequest& r, uint8_t v) {
    return response(r, Bytes{v});
}

SimReply SimAnswer::u16(const SimRequest& r, uint16_t v) {
    Bytes b(2);
    putBE16(b.data(), v);
    return response(r, std::move(b));
}

SimReply SimAnswer::u32(const SimRequest& r, uint32_t v) {
    Bytes b(4);
    putBE32(b.data(), v);
    return response(r, std::move(b));
}

SimReply SimAnswer::text(const SimRequest& r, const char* s) {
    Bytes b(static_cast<size_t>(stringSize(s)));
    putString(b.data(), static_cast<int>(b.size()), s);
    return response(r, std::move(b));
}

SimReply SimAnswer::object(const SimRequest& r, VCSerializable& o) {
    const int size = o.serializedSize();
    Bytes b(static_cast<size_t>(size > 0 ? size : 0));
    const int n = b.empty() ? 0 : o.serialize(b.data(), static_cast<int>(b.size()));
    if (n <= 0) return nak(e_vcerrFatal);
    b.resize(static_cast<size_t>(n));
    return response(r, std::move(b));
}
