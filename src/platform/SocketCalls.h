// The system's socket calls as the connection and stream classes use them:
// descriptors as intptr_t, addresses as four bytes and a port, failures as
// the system's own error codes (errno values, or WSA codes on Windows) so
// that the messages name what the system said.
#pragma once

#include <cstdint>

// Error conditions the connection reports in the system's own codes.
enum SocketErrorKind { kSocketTimedOut, kSocketHostUnreachable, kSocketBadDescriptor };

// Options the connection sets on its socket.
enum SocketOptionKind { kOptNoDelay, kOptSendBuffer, kOptReceiveBuffer };
enum SocketTimeoutKind { kSendTimeout, kReceiveTimeout };

int socketErrorCode(SocketErrorKind kind);

// A new IPv4 stream socket, or -1 with the system's code in *error.
intptr_t socketCreateTcp(int* error);
// Connects; 0 or the system's code. An interrupted connect is waited out.
int socketConnectIPv4(intptr_t s, const uint8_t address[4], int port);
// The peer of a connected socket.
bool socketPeerIPv4(intptr_t s, uint8_t address[4], int* port);
// Bytes received (> 0), 0 at the orderly end of the connection, -1 on an
// error (code in *error). Interrupted calls are repeated.
int socketReceive(intptr_t s, uint8_t* buf, int length, int* error);
// Bytes sent (> 0) or -1 (code in *error). A peer that went away is an
// error, never a signal. Interrupted calls are repeated.
int socketSend(intptr_t s, const uint8_t* buf, int length, int* error);
// Whether an error means the connection is gone (reset, aborted, shut down).
bool socketConnectionLost(int error);
// Shuts the connection down and ends calls blocked on it in other threads.
void socketInterrupt(intptr_t s);

bool socketSetOption(intptr_t s, SocketOptionKind option, int value);
// -1 when the option cannot be read.
int socketGetOption(intptr_t s, SocketOptionKind option);
bool socketSetTimeout(intptr_t s, SocketTimeoutKind which, int ms);
// 0 when the time-out cannot be read.
int socketGetTimeout(intptr_t s, SocketTimeoutKind which);
// A socket-level option by the system's own number, as raw bytes.
bool socketSetRawOption(intptr_t s, int option, const char* value, int length);
bool socketGetRawOption(intptr_t s, int option, char* value, int* length);
