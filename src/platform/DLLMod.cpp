// A module loaded at run time: the parts every system shares.
#include "platform/DLLMod.h"

DLLMod::~DLLMod() { unload(); }
