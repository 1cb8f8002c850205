/*
 * Keeps the armed faults behind one mutex, so one thread can set them while another handles
 * frames. The setters store the values, and decide turns them into one Decision per frame, using
 * up the counted ones. All callers of decide draw on the same counters, so a count of 2 may be
 * spent on two connections.
 */
#include "SimFaults.h"

void SimFaults::closeAfterFrames(int n) {
    std::lock_guard<std::mutex> g(lock_);
    closeAfter_ = n < 0 ? -1 : n;
}

void SimFaults::delayReplies(int ms) {
    std::lock_guard<std::mutex> g(lock_);
    delayMs_ = ms < 0 ? 0 : ms;
}

void SimFaults::answerNothing(bool on) {
    std::lock_guard<std::mutex> g(lock_);
    silent_ = on;
}

void SimFaults::nakNext(uint8_t classId, uint8_t service, uint8_t code, int count) {
    std::lock_guard<std::mutex> g(lock_);
    nakClass_ = classId;
    nakService_ = service;
    nakCode_ = code;
    // Code 0 means no NAK in a Decision, so it disarms here. A negative count is kept: decide
    // counts down only positive ones.
    nakCount_ = code == 0 ? 0 : count;
}

void SimFaults::sendGarbage(int count, int bytes) {
    std::lock_guard<std::mutex> g(lock_);
    garbageCount_ = count < 0 ? 0 : count;
    garbageBytes_ = bytes < 1 ? 1 : bytes;
}

void SimFaults::sendOversized(int count, uint16_t length) {
    std::lock_guard<std::mutex> g(lock_);
    oversizeCount_ = count < 0 ? 0 : count;
    oversizeLength_ = length;
}

void SimFaults::corruptIntegrity(int count) {
    std::lock_guard<std::mutex> g(lock_);
    corruptCount_ = count < 0 ? 0 : count;
}

void SimFaults::refuseIdentity(bool on) {
    std::lock_guard<std::mutex> g(lock_);
    refuseIdentity_ = on;
}

void SimFaults::clear() {
    std::lock_guard<std::mutex> g(lock_);
    closeAfter_ = -1;
    delayMs_ = 0;
    silent_ = false;
    nakClass_ = nakService_ = nakCode_ = 0;
    nakCount_ = 0;
    garbageCount_ = 0;
    oversizeCount_ = 0;
    corruptCount_ = 0;
    refuseIdentity_ = false;
}

bool SimFaults::identityRefused() const {
    std::lock_guard<std::mutex> g(lock_);
    return refuseIdentity_;
}

SimFaults::Decision SimFaults::decide(uint8_t classId, uint8_t service) {
    std::lock_guard<std::mutex> g(lock_);
    Decision d;
    // After closeAfterFrames(2) two frames take the counter to 1 and 0, and the third lands here.
    if (closeAfter_ == 0) {
        closeAfter_ = -1;
        d.close = true;
        return d;
    }
    if (closeAfter_ > 0) --closeAfter_;
    // Silent frames count toward the close above but use up no other fault.
    if (silent_) {
        d.silent = true;
        return d;
    }
    d.delayMs = delayMs_;
    if (nakCount_ != 0 && (nakClass_ == 0 || nakClass_ == classId) && (nakService_ == 0 || nakService_ == service)) {
        d.nakCode = nakCode_;
        if (nakCount_ > 0) --nakCount_;
    }
    if (garbageCount_ > 0) {
        --garbageCount_;
        d.garbage = true;
        d.garbageBytes = garbageBytes_;
        // Returning here saves the oversize and corruption counts for a later frame, though a
        // matching NAK is already spent.
        return d;
    }
    if (oversizeCount_ > 0) {
        --oversizeCount_;
        d.oversize = true;
        d.oversizeLength = oversizeLength_;
    }
    if (corruptCount_ > 0) {
        --corruptCount_;
        d.corruptIntegrity = true;
    }
    return d;
}
