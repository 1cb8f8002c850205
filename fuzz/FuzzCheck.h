// Shared helpers of the fuzz targets: a check that stops the run (so the
// fuzzer keeps the input that broke a property), and the decode/encode
// round trip every serialisable object of the instrument must survive.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#define FUZZ_CHECK(cond)                                                                        \
    do {                                                                                        \
        if (!(cond)) {                                                                          \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)

// Serialises obj into a buffer of exactly the size it reports; the bytes
// written. Some objects report more than they write (a feature reserves four
// bytes, component information without its table writes an empty one), never less.
template <class Obj>
std::vector<uint8_t> wireOf(Obj& obj) {
    const int size = obj.serializedSize();
    FUZZ_CHECK(size > 0);
    std::vector<uint8_t> out(static_cast<size_t>(size));
    const int written = obj.serialize(out.data(), size);
    FUZZ_CHECK(written > 0 && written <= size);
    out.resize(static_cast<size_t>(written));
    // One byte short of the reported size must be refused, never written past.
    std::vector<uint8_t> shortBuf(static_cast<size_t>(size - 1) + 1);
    FUZZ_CHECK(obj.serialize(shortBuf.data(), size - 1) == 0);
    return out;
}

// Decodes the input into a fresh object. Whatever it accepted must encode
// again, and decoding that encoding must give the same encoding back: the
// decoder and the encoder agree on every field they keep. An object whose
// copy keeps every field (assignKeepsWire) also encodes the same after assign;
// the standard configuration's copy applies its limits and drops unused
// fundamentals, which its encoder writes unlimited.
template <class Obj, bool assignKeepsWire = true>
int decodeAndRoundTrip(const uint8_t* data, size_t size) {
    const int length = size > 0x7FFFFFF ? 0x7FFFFFF : static_cast<int>(size);
    Obj first;
    const int used = first.deserialize(data, length);
    FUZZ_CHECK(used >= 0 && used <= length);
    (void)first.isValid();
    if (used == 0) return 0;

    std::vector<uint8_t> wire1 = wireOf(first);
    // Read back from the whole buffer the object asked for: a feature with a
    // name of up to three characters writes fewer bytes than it needs to be read.
    std::vector<uint8_t> padded(wire1);
    padded.resize(static_cast<size_t>(first.serializedSize()), 0);
    Obj second;
    const int used2 = second.deserialize(padded.data(), static_cast<int>(padded.size()));
    FUZZ_CHECK(used2 > 0 && used2 <= static_cast<int>(padded.size()));
    std::vector<uint8_t> wire2 = wireOf(second);
    FUZZ_CHECK(wire1 == wire2);

    Obj third;
    third.assign(second);
    std::vector<uint8_t> wire3 = wireOf(third);
    if (assignKeepsWire) FUZZ_CHECK(wire1 == wire3);
    return used;
}
