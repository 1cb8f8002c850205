// A module loaded at run time: what every system shares.
#include "platform/DLLMod.h"

DLLMod::~DLLMod() {
    unload();
}
