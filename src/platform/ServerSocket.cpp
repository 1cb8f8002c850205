// Listening TCP socket of the simulated instrument: what every system
// shares.
#include "platform/ServerSocket.h"

ServerSocket::ServerSocket()
    : source_(*this),
      wakeRead_(DescriptorSource::kNoDescriptor),
      wakeWrite_(DescriptorSource::kNoDescriptor),
      localPort_(0) {}

bool ServerSocket::isOpen() {
    return source_.isOpen();
}

void ServerSocket::close() {
    localPort_.store(0);
    source_.close();
}
