// Fault switches of the simulated instrument. Tests arm them at run time to make
// the instrument misbehave on purpose: drop the connection, stay silent, answer
// late, refuse requests with a chosen NAK code or send frames that are broken.
#pragma once

#include <cstdint>
#include <mutex>

class SimFaults {
public:
    // What the connection does with one received frame, decided before it is answered.
    struct Decision {
        bool close = false;    // close the connection instead of answering
        bool silent = false;   // read the frame, answer nothing
        int delayMs = 0;       // wait this long before answering
        uint8_t nakCode = 0;   // != 0: answer with a NAK carrying this code
        bool garbage = false;  // replace the answer with garbage bytes
        int garbageBytes = 0;
        bool oversize = false;  // pad the answer to an oversized length field
        uint16_t oversizeLength = 0;
        bool corruptIntegrity = false;
    };

    // The connection that receives the next frame after n more frames is closed
    // instead of answering it (n frames are still answered); counted over all
    // connections from the moment of the call. One-shot; n < 0 disarms.
    void closeAfterFrames(int n);
    // Every reply waits this long before it is sent; 0 switches it off.
    void delayReplies(int ms);
    // Frames are read and never answered while on.
    void answerNothing(bool on);
    // The next `count` requests to classId with service are refused with `code`
    // (classId 0 / service 0 match any; count < 0 until clear()).
    void nakNext(uint8_t classId, uint8_t service, uint8_t code, int count = 1);
    // The next `count` replies are replaced by `bytes` pseudo-random bytes.
    void sendGarbage(int count = 1, int bytes = 16);
    // The next `count` replies are padded so that their length field is `length`;
    // the whole padded frame is sent.
    void sendOversized(int count = 1, uint16_t length = 0xFFFF);
    // The integrity value of the next `count` replies is damaged.
    void corruptIntegrity(int count = 1);
    // The client identity (handshake step 3) is refused with NAK 3 while on.
    void refuseIdentity(bool on);
    // Switches every fault off.
    void clear();

    bool identityRefused() const;
    // Consumes the one-shot switches that apply to a frame to classId/service.
    Decision decide(uint8_t classId, uint8_t service);

private:
    // Every switch, off as constructed and after clear().
    struct Switches {
        int closeAfter = -1;
        int delayMs = 0;
        bool silent = false;
        uint8_t nakClass = 0;
        uint8_t nakService = 0;
        uint8_t nakCode = 0;
        int nakCount = 0;
        int garbageCount = 0;
        int garbageBytes = 16;
        int oversizeCount = 0;
        uint16_t oversizeLength = 0xFFFF;
        int corruptCount = 0;
        bool refuseIdentity = false;
    };

    // Applies an arming call's change to the switches under the lock.
    template <typename F>
    void change(F apply) {
        std::lock_guard<std::mutex> g(lock_);
        apply(s_);
    }

    mutable std::mutex lock_;
    Switches s_;
};
