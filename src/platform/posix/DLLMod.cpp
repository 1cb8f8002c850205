// Dynamic modules on POSIX through the dynamic loader.
#include "platform/DLLMod.h"

#include <dlfcn.h>

#include "platform/Exc.h"

namespace {
constexpr const char* kInvalidModuleName = "Invalid DLL module name!";
}

void DLLMod::load(const char* fileName) {
    // A module that is already loaded is kept, even when another name is given; call unload()
    // first to change it.
    if (module_ != nullptr) {
        return;
    }
    if (fileName == nullptr) {
        throw DLLModExc(kInvalidModuleName);
    }
    // RTLD_NOW resolves undefined functions here, so a missing one fails the load rather than a
    // later call; RTLD_LOCAL keeps the symbols from later modules.
    void* h = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        throw DLLModExc(fileName, fileName);
    }
    module_ = h;
}

void DLLMod::unload() {
    if (module_ != nullptr) {
        dlclose(module_);
        module_ = nullptr;
    }
}

void* DLLMod::getSymbol(const char* name) {
    if (module_ == nullptr || name == nullptr) {
        return nullptr;
    }
    return dlsym(module_, name);
}
