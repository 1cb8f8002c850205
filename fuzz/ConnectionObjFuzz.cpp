// The connection object (12 bytes) as the instrument echoes it.
// Whatever the decoder accepts must encode and decode again to the same bytes.
#include <cstddef>
#include <cstdint>

#include "velkcomm/VCConnectionObj.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    decodeAndRoundTrip<VCConnectionObj>(data, size);
    return 0;
}
