// The instrument's connection class (class 1): a client creates its
// connection instance, sets the connection parameters on it (attributes 1-8
// or the whole object) and deletes it. Each connection knows only its own
// instance.
#pragma once

#include <cstdint>

#include "SimAnswer.h"
#include "SimRequest.h"
#include "velkcomm/VCConnectionObj.h"

class SimConnectionClass {
public:
    // Instances: only the requesting connection's own.
    static uint8_t instanceStatus(const SimRequest& r);

    static SimReply create(const SimRequest& r);
    static SimReply remove(const SimRequest& r);
    static SimReply reset(const SimRequest& r);
    static SimReply getAll(const SimRequest& r);
    static SimReply setAll(const SimRequest& r);
    // Attributes 1-8: one field of the connection record each.
    template <auto Field>
    static SimReply parameter(const SimRequest& r) {
        return SimAnswer::field(r, r.session.conn.record().*Field);
    }
};
