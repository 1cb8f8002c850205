// The complemented 16-bit byte sum of a frame.
#include "velkcomm/Checksum16.h"

#include "velkcomm/VCLibraryStatic.h"

// Keeps a running 16-bit sum and a byte count that reset() clears, update() extends and value()
// complements. compute() sums in locals and then overwrites both, which replaces a running sum.
Checksum16& Checksum16::shared() {
    return vcLibraryStatic<Checksum16>();
}

void Checksum16::reset() {
    sum_.store(0, std::memory_order_relaxed);
    count_.store(0, std::memory_order_relaxed);
}

int Checksum16::update(uint8_t byte) {
    sum_.fetch_add(byte, std::memory_order_relaxed);
    return count_.fetch_add(1, std::memory_order_relaxed) + 1;
}

int Checksum16::update(const uint8_t* data, int len) {
    if (data == nullptr || len <= 0) return count_.load(std::memory_order_relaxed);
    int n = 0;
    for (int i = 0; i < len; ++i) n = update(data[i]);
    return n;
}

uint16_t Checksum16::value() {
    return static_cast<uint16_t>(0xFFFFu - sum_.load(std::memory_order_relaxed));
}

uint16_t Checksum16::compute(const uint8_t* data, int len) {
    // Null leaves the stored sum and count alone, while a length of 0 stores zeros and returns
    // 0xFFFF.
    if (data == nullptr) return 0;
    uint16_t sum = 0;
    int32_t count = 0;
    for (int i = 0; i < len; ++i) {
        // Wraps modulo 65536; bytes 0x01 and 0x02 give 3, so the result is 0xFFFC.
        sum = static_cast<uint16_t>(sum + data[i]);
        ++count;
    }
    sum_.store(sum, std::memory_order_relaxed);
    count_.store(count, std::memory_order_relaxed);
    return static_cast<uint16_t>(0xFFFFu - sum);
}
