// Dynamic modules on POSIX through the dynamic loader.
#include "platform/DLLMod.h"

#include <dlfcn.h>

void* DLLMod::openModule(const char* fileName) {
    return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

void DLLMod::closeModule(void* module) {
    dlclose(module);
}

void* DLLMod::findSymbol(void* module, const char* name) {
    return dlsym(module, name);
}
