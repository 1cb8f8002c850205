// An identity as the instrument reports it: fixed fields and a name text.
// Whatever the decoder accepts must encode and decode again to the same bytes.
#include <cstddef>
#include <cstdint>

#include "velkcomm/VCIdentityObj.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    decodeAndRoundTrip<VCIdentityObj>(data, size);
    return 0;
}
