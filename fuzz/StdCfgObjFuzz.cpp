// The standard measurement configuration as read back from the instrument.
// Whatever the decoder accepts must encode and decode again to the same bytes.
#include <cstddef>
#include <cstdint>

#include "device/StdCfgObj.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    decodeAndRoundTrip<StdCfgObj, false>(data, size);
    return 0;
}
