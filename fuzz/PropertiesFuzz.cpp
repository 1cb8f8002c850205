// A property file as a user or another program left it: read into a
// property table through the file input stream, written out and read again,
// and loaded by every configuration object that keeps its settings there.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "device/AttnCfgObj.h"
#include "device/AvgExObj.h"
#include "device/HostCfgObj.h"
#include "device/KVTProperties.h"
#include "device/StdCfgObj.h"
#include "platform/ASCIIFileInputStream.h"
#include "platform/Exc.h"
#include "platform/FileStreamSource.h"
#include "platform/Properties.h"
#include "platform/String.h"

namespace {

// Loads the table from the bytes of a file.
void loadFrom(Properties& p, const uint8_t* data, size_t size) {
    std::FILE* f = std::tmpfile();
    FUZZ_CHECK(f != nullptr);
    if (size > 0) FUZZ_CHECK(std::fwrite(data, 1, size, f) == size);
    std::rewind(f);
    FileStreamSource source(f);  // closes the file
    ASCIIFileInputStream in(&source);
    p.load(&in, true);
}

// A key or value that the file form carries unchanged.
bool plainText(const String& s) {
    const char* t = s.c_str();
    const size_t n = std::strlen(t);
    if (n > 0 && (t[0] == ' ' || t[0] == '\t' || t[n - 1] == ' ' || t[n - 1] == '\t')) return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c < 0x20 || c > 0x7E || c == '=' || c == '#') return false;
    }
    return true;
}

// An object loaded from a file is written as it was loaded; reading the wire
// form limits some fields further (the second fundamental and the order to 3,
// for instance), so the first round trip may change them. From then on the
// wire form is stable.
template <class Obj>
void loadObject(Properties& p) {
    Obj obj;
    obj.loadProperties(p);
    (void)obj.isValid();
    const int size = obj.serializedSize();
    FUZZ_CHECK(size > 0);
    std::vector<uint8_t> wire(static_cast<size_t>(size));
    FUZZ_CHECK(obj.serialize(wire.data(), size) == size);
    Obj back;
    FUZZ_CHECK(back.deserialize(wire.data(), size) > 0);
    std::vector<uint8_t> wire2(static_cast<size_t>(size));
    FUZZ_CHECK(back.serializedSize() == size && back.serialize(wire2.data(), size) == size);
    Obj again;
    FUZZ_CHECK(again.deserialize(wire2.data(), size) > 0);
    std::vector<uint8_t> wire3(static_cast<size_t>(size));
    FUZZ_CHECK(again.serialize(wire3.data(), size) == size);
    FUZZ_CHECK(wire2 == wire3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200000) return 0;
    KVTProperties p;
    try {
        loadFrom(p, data, size);
    } catch (const Exc&) {
        return 0;
    }
    const int count = p.getCount();
    FUZZ_CHECK(count >= 0 && count <= p.getCapacity());
    bool plain = true;
    for (int i = 0; i < count; ++i) {
        Properties::Entry* e = p.getEntry(i);
        FUZZ_CHECK(e != nullptr && e->key != nullptr && e->value != nullptr);
        FUZZ_CHECK(e->key->length() > 0);
        // The first entry of a key is the one a lookup finds.
        FUZZ_CHECK(p.getProperty(*e->key) == *e->value);
        if (!plainText(*e->key) || !plainText(*e->value)) plain = false;
    }
    FUZZ_CHECK(p.getEntry(count) == nullptr);

    // Written out and read again, a table of plain texts is the same table.
    if (plain) {
        std::FILE* f = std::tmpfile();
        FUZZ_CHECK(f != nullptr);
        bool stored = true;
        try {
            p.store(f, "header", true);
        } catch (const Exc&) {
            stored = false;
        }
        if (stored) {
            const long len = std::ftell(f);
            FUZZ_CHECK(len >= 0);
            std::vector<uint8_t> file(static_cast<size_t>(len));
            std::rewind(f);
            FUZZ_CHECK(std::fread(file.data(), 1, file.size(), f) == file.size());
            KVTProperties q;
            loadFrom(q, file.data(), file.size());
            FUZZ_CHECK(q.getCount() == count);
            for (int i = 0; i < count; ++i) {
                FUZZ_CHECK(*q.getEntry(i)->key == *p.getEntry(i)->key);
                FUZZ_CHECK(*q.getEntry(i)->value == *p.getEntry(i)->value);
            }
        }
        std::fclose(f);
    }

    (void)p.getBool(String("StdCfg.trkDataViaRS232En"), false);
    (void)p.getInt(String("TCPIP.Port"), 0);
    (void)p.getDouble(String("Threshold.AvgChangePerc"), 0.0);
    loadObject<StdCfgObj>(p);
    loadObject<AttnCfgObj>(p);
    loadObject<AvgExObj>(p);
    loadObject<HostCfgObj>(p);
    return 0;
}
