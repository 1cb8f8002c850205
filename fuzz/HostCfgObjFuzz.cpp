// The host configuration (texts, address, port, clock) as read from the instrument.
// Whatever the decoder accepts must encode and decode again to the same bytes.
#include <cstddef>
#include <cstdint>

#include "device/HostCfgObj.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    decodeAndRoundTrip<HostCfgObj>(data, size);
    return 0;
}
