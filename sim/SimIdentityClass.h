// The instrument's identity class (class 2): instance 1 is the instrument's
// own identity, read-only; instance 2 takes the client's identity, which
// must be set (whole) before any class but 1 and 2 answers.
#pragma once

#include <cstdint>

#include "SimAnswer.h"
#include "SimRequest.h"

class SimIdentityClass {
public:
    static constexpr uint8_t kInstrument = 1;
    static constexpr uint8_t kClient = 2;

    static uint8_t instanceStatus(const SimRequest& r);

    // Instance 2, set all: the client identifies itself.
    static SimReply identify(const SimRequest& r);
    // Instance 1.
    static SimReply getAll(const SimRequest& r);
    static SimReply word1(const SimRequest& r);
    static SimReply word2(const SimRequest& r);
    static SimReply name(const SimRequest& r);
    static SimReply revision(const SimRequest& r);
    static SimReply revisionCode(const SimRequest& r);
    static SimReply pair(const SimRequest& r);
    static SimReply kind(const SimRequest& r);
};
