#include "SimFaults.h"

#include <algorithm>

void SimFaults::closeAfterFrames(int n) {
    change([n](Switches& s) { s.closeAfter = std::max(n, -1); });
}

void SimFaults::delayReplies(int ms) {
    change([ms](Switches& s) { s.delayMs = std::max(ms, 0); });
}

void SimFaults::answerNothing(bool on) {
    change([on](Switches& s) { s.silent = on; });
}

void SimFaults::nakNext(uint8_t classId, uint8_t service, uint8_t code, int count) {
    change([&](Switches& s) {
        s.nakClass = classId;
        s.nakService = service;
        s.nakCode = code;
        s.nakCount = code == 0 ? 0 : count;
    });
}

void SimFaults::sendGarbage(int count, int bytes) {
    change([&](Switches& s) {
        s.garbageCount = std::max(count, 0);
        s.garbageBytes = std::max(bytes, 1);
    });
}

void SimFaults::sendOversized(int count, uint16_t length) {
    change([&](Switches& s) {
        s.oversizeCount = std::max(count, 0);
        s.oversizeLength = length;
    });
}

void SimFaults::corruptIntegrity(int count) {
    change([count](Switches& s) { s.corruptCount = std::max(count, 0); });
}

void SimFaults::refuseIdentity(bool on) {
    change([on](Switches& s) { s.refuseIdentity = on; });
}

void SimFaults::clear() {
    change([](Switches& s) { s = Switches{}; });
}

bool SimFaults::identityRefused() const {
    std::lock_guard<std::mutex> g(lock_);
    return s_.refuseIdentity;
}

SimFaults::Decision SimFaults::decide(uint8_t classId, uint8_t service) {
    std::lock_guard<std::mutex> g(lock_);
    Decision d;
    if (s_.closeAfter == 0) {
        s_.closeAfter = -1;
        d.close = true;
        return d;
    }
    if (s_.closeAfter > 0) --s_.closeAfter;
    if (s_.silent) {
        d.silent = true;
        return d;
    }
    d.delayMs = s_.delayMs;
    if (s_.nakCount != 0 && (s_.nakClass == 0 || s_.nakClass == classId) &&
        (s_.nakService == 0 || s_.nakService == service)) {
        d.nakCode = s_.nakCode;
        if (s_.nakCount > 0) --s_.nakCount;
    }
    if (s_.garbageCount > 0) {
        --s_.garbageCount;
        d.garbage = true;
        d.garbageBytes = s_.garbageBytes;
        return d;
    }
    if (s_.oversizeCount > 0) {
        --s_.oversizeCount;
        d.oversize = true;
        d.oversizeLength = s_.oversizeLength;
    }
    if (s_.corruptCount > 0) {
        --s_.corruptCount;
        d.corruptIntegrity = true;
    }
    return d;
}
