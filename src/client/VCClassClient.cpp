// One whole request on an instrument class: build, exchange with retries, decode.
#include "client/VCClassClient.h"
#include "platform/Diagnostics.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "device/KVTClient.h"
#include "platform/CriticalSection.h"
#include "velkcomm/VCPacket.h"
#include "velkcomm/VCStatus.h"

// Sends one command to the instrument and repeats it until an answer comes or the attempts run
// out, holding the exchange lock throughout so that no other holder of it gets in between. The
// request template lays both packets over the two buffers allocated here, which get at least one
// byte even for a zero or negative capacity. Because every request reuses these buffers, one
// object can carry only one request at a time.
VCClassClient::VCClassClient(KVTClient* deviceClient, VCCClass* proxy, int cmdCap, int replyCap, CriticalSection* lock)
    : p_deviceClient_(deviceClient),
      p_proxy_(proxy),
      p_lock_(lock),
      cmdCap_(cmdCap > 0 ? cmdCap : 0),
      p_cmdBuf_(std::make_unique<uint8_t[]>(cmdCap_ > 0 ? cmdCap_ : 1)),
      replyCap_(replyCap > 0 ? replyCap : 0),
      p_replyBuf_(std::make_unique<uint8_t[]>(replyCap_ > 0 ? replyCap_ : 1)) {}

VCClassClient::~VCClassClient() = default;

int VCClassClient::issueCmd(VCPacket& cmd, VCPacket& reply, int timeoutMs) {
    // The default of 100000 ms gives 50 attempts of 2000 ms; 1500 ms divides to 0 and is raised to
    // one attempt.
    int tries = timeoutMs / kAttemptTimeoutMs;
    if (tries < 1) tries = 1;
    int result = e_vcerrUnknown;
    if (p_deviceClient_ == nullptr) return e_vcerrNotConnected;

    // The lock guard leaves the exchange lock on every path.
    struct Guard {
        CriticalSection* p;
        explicit Guard(CriticalSection* cs) : p(cs) {
            if (p) p->enter();
        }
        ~Guard() {
            if (p) p->leave();
        }
    } guard(p_lock_);

    while (result != e_vcerrSuccess && tries > 0) {
        int nak = 0;
        int status;
        try {
            status = p_deviceClient_->exchange(cmd, reply, kAttemptTimeoutMs, nak);
        } catch (...) {
            result = e_vcerrUnknown;
            Diagnostics::line("issueCmd  e_vcerrUnknown %d  p_client_ %d", 0,
                              static_cast<int>(reinterpret_cast<uintptr_t>(p_deviceClient_) & 0x7FFFFFFF));
            break;
        }
        if (status == e_vcerrSuccess) {
            if (nak == e_vcerrSuccess) {
                result = e_vcerrSuccess;
            } else {
                Diagnostics::line("issueCmd  hostNak %d", nak);
                // A NAK is an answer, so repeating the command is pointless and its code becomes
                // the result.
                result = nak;
                break;
            }
        } else {
            // Only a failed exchange uses up an attempt; the last failure's status is what the
            // caller gets.
            result = status;
            --tries;
        }
    }
    return result;
}
