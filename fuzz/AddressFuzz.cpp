// The host text an application hands kvt2dll_connectTCPIP, as the address
// class resolves it: a name, a dotted address in any form the system takes,
// or anything else. The name server is replaced by a stand-in that answers
// from the text alone, so no input reaches the network: some names resolve
// (with canonical names longer than any buffer), others do not, and reverse
// lookups give names of every length. Whatever the text, resolving must end
// in an address with a terminated name or in UnknownHostExc, must hand the
// resolver exactly the text it was given, and the export must refuse the
// connect without opening anything.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "VelkKVT2API.h"
#include "platform/Exc.h"
#include "platform/InetAddress.h"
#include "platform/Ping.h"
#include "platform/Resolver.h"

namespace {

// The longest host text the client keeps (its buffer, with the terminator).
constexpr size_t kClientHostSize = 256;

struct StandIn {
    std::string lastHost;  // what the resolver was asked
    int asked = 0;
    bool answer = true;  // false: every lookup fails (the export's run)
};

StandIn g_standIn;

// A name resolves when the sum of its bytes is even; its canonical name is
// the name repeated to more than the address class keeps.
bool resolve(const char* host, uint8_t address[4], char* canonical, int canonicalSize) {
    FUZZ_CHECK(host != nullptr && canonical != nullptr && canonicalSize > 0);
    g_standIn.lastHost = host;
    ++g_standIn.asked;
    unsigned sum = 0;
    for (const char* p = host; *p != '\0'; ++p) sum += static_cast<unsigned char>(*p);
    if (!g_standIn.answer || (sum & 1u) != 0) return false;
    address[0] = 192, address[1] = 0, address[2] = 2, address[3] = static_cast<uint8_t>(sum);
    std::string name;
    while (name.size() < static_cast<size_t>(InetAddress::kHostNameSize) + 10) name += host[0] ? host : "x";
    std::snprintf(canonical, static_cast<size_t>(canonicalSize), "%s", name.c_str());
    return true;
}

// Reverse lookups: addresses whose last byte is odd have no name; the others
// a name of up to 300 characters.
bool lookup(const uint8_t address[4], char* name, int nameSize) {
    FUZZ_CHECK(name != nullptr && nameSize > 0);
    ++g_standIn.asked;
    if (!g_standIn.answer || (address[3] & 1u) != 0) return false;
    const std::string text(static_cast<size_t>(address[2]) + address[3], 'h');
    if (static_cast<int>(text.size()) >= nameSize) return false;  // the system says: no room
    std::snprintf(name, static_cast<size_t>(nameSize), "%s", text.c_str());
    return true;
}

const ResolverCalls kStandIn = {resolve, lookup};

struct Setup {
    Setup() {
        useResolverCalls(&kStandIn);
#ifdef _WIN32
        _putenv_s(Ping::kSeamVariable, Ping::kSeamSkip);
#else
        setenv(Ping::kSeamVariable, Ping::kSeamSkip, 1);
#endif
    }
};

void resolveDirectly(const char* text) {
    g_standIn.answer = true;
    g_standIn.asked = 0;
    try {
        InetAddress a = InetAddress::getByName(text);
        FUZZ_CHECK(a.getAddressLength() == InetAddress::kIPv4Length);
        FUZZ_CHECK(std::memchr(a.getHostName(), 0, InetAddress::kHostNameSize) != nullptr);
        const char* dotted = a.getHostAddress();
        FUZZ_CHECK(std::strlen(dotted) >= 7 && std::strlen(dotted) <= 15);
        InetAddress copy(a);
        FUZZ_CHECK(std::strcmp(copy.getHostName(), a.getHostName()) == 0);
    } catch (const UnknownHostExc&) {
        // not a name or address the stand-in knows
    }
    // The empty text is the any-address and is not looked up by name.
    if (*text != '\0') FUZZ_CHECK(g_standIn.asked > 0 && g_standIn.lastHost == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size > 4096) return 0;
    // The text as a C caller passes it: up to the first NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);
    resolveDirectly(text.c_str());

    // Through the export: nothing resolves, so nothing is opened, and the
    // resolver sees the text as the client keeps it.
    g_standIn.answer = false;
    g_standIn.asked = 0;
    g_standIn.lastHost.clear();
    const int timeout = size > 0 ? data[0] * 10 : 0;
    FUZZ_CHECK(kvt2dll_connectTCPIP(0, text.c_str(), timeout) != KVT2_STATUS_SUCCESS);
    const std::string kept = std::string(text.c_str()).substr(0, kClientHostSize - 1);
    if (!kept.empty() && g_standIn.asked > 0) FUZZ_CHECK(g_standIn.lastHost == kept);
    return 0;
}
