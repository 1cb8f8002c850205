// The system resolver as the address class needs it: IPv4 only, results as
// four address bytes and host-name text. One file serves both systems. The
// two lookups that may ask a name server can be replaced (ResolverCalls), so
// that a test or a fuzz target drives the address parsing without the network.
#pragma once

#include <cstdint>

// The first IPv4 address the resolver gives for a name, with its canonical
// name (or the name itself when there is none).
bool resolveHostIPv4(const char* host, uint8_t address[4], char* canonical, int canonicalSize);
// A dotted address in any form the system's address parser takes.
bool parseDottedIPv4(const char* text, uint8_t address[4]);
// The host name of an address, or its dotted text when it has no name.
bool lookupHostName(const uint8_t address[4], char* name, int nameSize);

// Stand-ins for the two lookups that may ask a name server.
struct ResolverCalls {
    bool (*resolveHostIPv4)(const char* host, uint8_t address[4], char* canonical, int canonicalSize);
    bool (*lookupHostName)(const uint8_t address[4], char* name, int nameSize);
};
// Puts `calls` in force for every thread (null: the system's again) and
// returns what was in force. `calls` must outlive its use.
const ResolverCalls* useResolverCalls(const ResolverCalls* calls);
