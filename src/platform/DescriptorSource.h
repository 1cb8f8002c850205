// A stream source over one system descriptor (socket, serial device, terminal)
// that another thread may close while a read or write is in progress. Readers
// and writers borrow the descriptor for the length of one call; closing marks
// the source closed at once, interrupts the calls in progress, and releases the
// descriptor when the last of them has returned, so a descriptor number is
// never reused under a call that is still running.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/CriticalSection.h"
#include "platform/StreamSource.h"

class DescriptorSource : public StreamSource {
public:
    static constexpr intptr_t kNoDescriptor = -1;

    DescriptorSource() : descriptor_(kNoDescriptor) {}
    explicit DescriptorSource(intptr_t descriptor) : descriptor_(descriptor) {}
    DescriptorSource(const DescriptorSource&) = delete;
    DescriptorSource& operator=(const DescriptorSource&) = delete;
    // Releases a descriptor still held (derived classes close first).
    ~DescriptorSource() override;

    void close() override;
    bool isOpen() override;

    // Stores d only when no descriptor is held; true when stored.
    bool setDescriptor(intptr_t d);
    intptr_t getDescriptor();
    // Hands the descriptor over to the caller without closing it; the source
    // is closed afterwards. kNoDescriptor when none is held or it is in use.
    intptr_t detach();

    // Borrows the descriptor for one call: kNoDescriptor when closed.
    // Every successful borrow is matched by one giveBack. After the call,
    // stillHolds(d) tells whether the source was closed meanwhile.
    intptr_t borrow();
    void giveBack(intptr_t d);
    bool stillHolds(intptr_t d);

protected:
    // Called under the lock when the source is closed while calls may be in
    // progress: make them return (shut a socket down, signal a cancel).
    virtual void interruptUsers(intptr_t d) { (void)d; }

public:
    // Releases a descriptor of the system (closes the socket or the file).
    static void releaseDescriptor(intptr_t d);

private:
    intptr_t descriptor_;
    std::vector<intptr_t> pendingRelease_;  // closed while still in use
    int users_ = 0;
    CriticalSection lock_;
};
