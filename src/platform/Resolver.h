// The system resolver as the address class needs it: IPv4 only, results as
// four address bytes and host-name text. One file serves both systems.
#pragma once

#include <cstdint>

// The first IPv4 address the resolver gives for a name, with its canonical
// name (or the name itself when there is none).
bool resolveHostIPv4(const char* host, uint8_t address[4], char* canonical, int canonicalSize);
// A dotted address in any form the system's address parser takes.
bool parseDottedIPv4(const char* text, uint8_t address[4]);
// The host name of an address, or its dotted text when it has no name.
bool lookupHostName(const uint8_t address[4], char* name, int nameSize);
