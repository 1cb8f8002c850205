// The device interface: frames velkcomm packets over one communication resource
// (TCP socket or serial line) of one instrument connection. It writes finalized
// packets with retries, reads one length-prefixed frame at a time, and builds the
// small packets that need no class (heartbeat, acknowledgement, NAK).
#pragma once

#include <cstdint>

#include "platform/CriticalSection.h"
#include "platform/ManualEvent.h"

#include "velkcomm/VCPacket.h"

class CommRsc;
class VCDataIntegrity;

class KVTCInt {
public:
    static constexpr int kSendTries = 3;         // attempts of sendPacket's helpers
    static constexpr int kRetryPauseMs = 200;    // pause between write attempts
    static constexpr int kReadPauseMs = 1;       // pause after an empty raw read
    static constexpr int kLengthFieldSize = 2;   // the big-endian length in front of every frame
    static constexpr int kSmallPacketSize = 10;  // heartbeat and acknowledgement buffers
    static constexpr int kNakPacketSize = 20;    // NAK buffer
    static constexpr int kReadChunk = 1024;      // largest single read from the resource
    // receivePacket: the frame's length field exceeded what the packet can hold;
    // the whole frame was taken off the stream and dropped.
    static constexpr int kFrameTooLong = -1;

    // rsc is not owned; it may be null (every transfer then fails).
    explicit KVTCInt(CommRsc* rsc);
    KVTCInt(const KVTCInt&) = delete;
    KVTCInt& operator=(const KVTCInt&) = delete;
    // Does not touch the resource.
    virtual ~KVTCInt();

    // Opens the resource unless it is open; true if it was or became open.
    virtual bool open();
    // Closes the resource; errors are swallowed. A transfer pausing between
    // its attempts gives up at once.
    virtual void close();
    virtual bool isOpen();

    // Writes packet.totalSize() bytes, up to `tries` attempts 200 ms apart while
    // the resource stays open. The byte count on success, 0 on failure. The
    // interface lock is held for each attempt, not for the pause between
    // them, so other senders go ahead meanwhile.
    virtual int sendPacket(VCPacket& packet, int timeoutMs, int tries);
    // Reads one frame: the two length bytes, then the body to offset 2 of the
    // packet. Returns the body bytes read, 0 when the length field could not be
    // read, or kFrameTooLong when the body does not fit the packet's payload
    // capacity (the body is then read off the stream and discarded, so the next
    // read starts at the next frame). Time-outs and a closed resource raise
    // TimeoutIOExc and IOStreamClosedExc.
    virtual int receivePacket(VCPacket& packet, int timeoutMs);
    virtual int sendHeartbeat(uint8_t connInst, int timeoutMs);
    // Raw transfers under the interface lock: 3 attempts each. writeBytes
    // returns n or 0, readBytes the first positive count or 0.
    virtual int writeBytes(const uint8_t* buffer, int n, int timeoutMs);
    virtual int readBytes(uint8_t* buffer, int n, int timeoutMs);
    // Acknowledges a command without data: its header with message
    // type 1 and the given connection instance, no payload.
    virtual int sendAck(const VCT_header& header, uint8_t connInst, int timeoutMs);
    // Refuses a command (its header) with a status code.
    virtual int sendNak(const VCT_header& header, uint8_t code, int timeoutMs);
    // The resource's integrity object, null without a resource.
    virtual VCDataIntegrity* dataIntegrity();
    // Drops whatever the resource has buffered and not yet read.
    virtual void flushInput();

    CommRsc* commRsc() const { return p_rsc_; }

private:
    // Reads n bytes in pieces of at most kReadChunk, all before the deadline
    // (getTickCountMs); returns the count read.
    int readFully(uint8_t* buffer, int n, uint64_t deadline);
    // The pause between two attempts, outside the lock; false when close()
    // came before or during it (the transfer then gives up).
    bool pauseBeforeRetry(int ms);

    CommRsc* p_rsc_;
    CriticalSection lock_;
    // Set by close(), reset by open(): ends a pause between attempts.
    ManualEvent closed_;
};
