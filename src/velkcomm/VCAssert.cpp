// Reports a failed assertion of the protocol library and aborts.
#include "velkcomm/VCAssert.h"
#include "platform/Diagnostics.h"

#include <cstdio>
#include <cstdlib>

void vcAssertFailed(const char* expr, const char* path, int line) {
    Diagnostics::errorLine("Assertion failed: %s, file %s, line %d", expr, path, line);
    std::abort();
}
