#include "velkcomm/VCAssert.h"

#include <cstdio>
#include <cstdlib>

void vcAssertFailed(const char* expr, const char* path, int line) {
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, path, line);
    std::fflush(stderr);
    std::abort();
}
