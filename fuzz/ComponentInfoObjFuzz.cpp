// Component information (three texts, three values, a value list) from the instrument.
// Whatever the decoder accepts must encode and decode again to the same bytes.
#include <cstddef>
#include <cstdint>

#include "device/ComponentInfoObj.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    decodeAndRoundTrip<ComponentInfoObj>(data, size);
    return 0;
}
