// Whether the system has begun ending the process while the library is
// loaded. The entry point records it; from then on no other thread of the
// process runs, so nothing may wait for one.
#pragma once

#include "platform/SysUtil.h"

void markProcessEnding();
