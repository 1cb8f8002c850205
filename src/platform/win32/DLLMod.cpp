// Dynamic modules on Windows through the system loader.
#include "platform/DLLMod.h"

#include <windows.h>

void* DLLMod::openModule(const char* fileName) {
    return reinterpret_cast<void*>(::LoadLibraryA(fileName));
}

void DLLMod::closeModule(void* module) {
    ::FreeLibrary(reinterpret_cast<HMODULE>(module));
}

void* DLLMod::findSymbol(void* module, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(reinterpret_cast<HMODULE>(module), name));
}
