// Linked into every fuzz target: the library's diagnostic lines are off from
// before the first input, so a fuzzer's log shows only its findings. A target
// that is about the diagnostics variable sets it itself.
#include <cstdlib>

#include "platform/Diagnostics.h"

namespace {

struct DiagnosticsOff {
    DiagnosticsOff() {
#ifdef _WIN32
        _putenv_s(Diagnostics::kVariable, "off");
#else
        setenv(Diagnostics::kVariable, "off", 1);
#endif
    }
};

const DiagnosticsOff g_diagnosticsOff;

}  // namespace
