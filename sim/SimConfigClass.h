// What every configuration class of the instrument (host, attenuation,
// averaging, standard and calibration configuration) shares: the class
// attributes 1 (settable) and 2 (read-only), the one instance 1, and the
// methods apply (1), store (2), restore (3) and method 4 with a parameter.
#pragma once

#include <cstdint>
#include <type_traits>

#include "SimAnswer.h"
#include "SimInstrumentState.h"
#include "SimRequest.h"

class SimConfigClass {
public:
    static constexpr uint8_t kInstance = 1;

    static uint8_t instanceStatus(const SimRequest& r);

    static SimReply classFlag(const SimRequest& r);
    static SimReply classValue(const SimRequest& r);
    static SimReply apply(const SimRequest& r);
    // The standard configuration of classId changed: when it is the one the
    // supervisor's mode measures, acquisition follows it.
    static void changed(const SimRequest& r, uint8_t classId);

    // Get all, set all and reset of a configuration that is nothing but its
    // object (the state member Object).
    template <auto Object>
    static SimReply getAll(const SimRequest& r) {
        return SimAnswer::object(r, r.state.*Object);
    }
    template <auto Object>
    static SimReply setAll(const SimRequest& r) {
        std::remove_reference_t<decltype(r.state.*Object)> received;
        if (received.deserialize(r.p, r.n) == 0) return SimAnswer::nak(e_vcerrInvalidLength);
        (r.state.*Object).copyFrom(received);
        return SimAnswer::response(r);
    }
    template <auto Object>
    static SimReply reset(const SimRequest& r) {
        (r.state.*Object).setDefaults();
        return SimAnswer::response(r);
    }
};
