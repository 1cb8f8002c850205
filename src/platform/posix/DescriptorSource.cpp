// Descriptor sources on POSIX: a descriptor is a file descriptor.
#include "platform/DescriptorSource.h"

#include <unistd.h>

void DescriptorSource::releaseDescriptor(intptr_t d) {
    ::close(static_cast<int>(d));
}
