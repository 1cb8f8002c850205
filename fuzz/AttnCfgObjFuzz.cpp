// The input attenuation settings as read back from the instrument.
// Whatever the decoder accepts must encode and decode again to the same bytes.
#include <cstddef>
#include <cstdint>

#include "device/AttnCfgObj.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    decodeAndRoundTrip<AttnCfgObj>(data, size);
    return 0;
}
