// How the instrument answers a command: a response, a method reply or a NAK,
// and the attribute values in their wire widths. The class handlers build
// every reply with these, so an attribute's handler says only which value it
// reads or writes.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "SimDispatcher.h"
#include "SimRequest.h"
#include "velkcomm/VCSerializable.h"
#include "velkcomm/VCStatus.h"
#include "velkcomm/VCWire.h"

class SimAnswer {
public:
    using Bytes = std::vector<uint8_t>;

    static SimReply nak(uint8_t code);
    // A response (message type 1) echoing the request's header.
    static SimReply response(const SimRequest& r, Bytes payload = Bytes());
    // A method reply (message type 3) echoing the request's header.
    static SimReply methodReply(const SimRequest& r, Bytes payload = Bytes());
    // An attribute value in its width, big-endian.
    static SimReply u8(const SimRequest& r, uint8_t v);
    static SimReply u16(const SimRequest& r, uint16_t v);
    static SimReply u32(const SimRequest& r, uint32_t v);
    // A text with its NUL.
    static SimReply text(const SimRequest& r, const char* s);
    // An object in its wire form; NAK 18 when it does not serialise.
    static SimReply object(const SimRequest& r, VCSerializable& o);

    // Handlers of table rows that need nothing of the instrument.
    static SimReply acknowledge(const SimRequest& r) { return response(r); }
    static SimReply methodDone(const SimRequest& r) { return methodReply(r); }
    template <uint8_t kCode>
    static SimReply refuse(const SimRequest&) {
        return nak(kCode);
    }
    // A method whose parameter must hold at least kMinLength bytes (else 15).
    template <int kMinLength>
    static SimReply methodWithParameter(const SimRequest& r) {
        return r.n < kMinLength ? nak(e_vcerrParamRange) : methodReply(r);
    }

    // Get or set of a numeric attribute of T's width: a get answers get(), a
    // set of exactly that width calls set(value) and acknowledges; another
    // width is NAK 10.
    template <typename T, typename Get, typename Set>
    static SimReply number(const SimRequest& r, Get get, Set set) {
        static_assert(std::is_unsigned_v<T> && sizeof(T) <= 4, "attributes are 8, 16 or 32 bits wide");
        if (r.isGet()) return numberReply(r, static_cast<T>(get()));
        if (r.n != static_cast<int>(sizeof(T))) return nak(e_vcerrInvalidLength);
        if constexpr (sizeof(T) == 1)
            set(r.p[0]);
        else if constexpr (sizeof(T) == 2)
            set(getBE16(r.p));
        else
            set(getBE32(r.p));
        return response(r);
    }
    // The same for an attribute that is a plain field.
    template <typename T>
    static SimReply field(const SimRequest& r, T& f) {
        return number<T>(
            r, [&] { return f; }, [&](T v) { f = v; });
    }

private:
    static SimReply numberReply(const SimRequest& r, uint8_t v) { return u8(r, v); }
    static SimReply numberReply(const SimRequest& r, uint16_t v) { return u16(r, v); }
    static SimReply numberReply(const SimRequest& r, uint32_t v) { return u32(r, v); }
};
