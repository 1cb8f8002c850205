// Dynamic modules on Windows through the system loader.
#include "platform/DLLMod.h"

#include <windows.h>

#include "platform/Exc.h"

namespace {
// Holds at most one system module per object: loading fills the handle, symbol lookups use it, and
// unloading clears it.
constexpr const char* kInvalidModuleName = "Invalid DLL module name!";
}

void DLLMod::load(const char* fileName) {
    // A module already held is kept and the new name is not even looked at; unload first to switch
    // modules.
    if (module_ != nullptr) {
        return;
    }
    if (fileName == nullptr) {
        throw DLLModExc(kInvalidModuleName);
    }
    HMODULE h = ::LoadLibraryA(fileName);
    if (h == nullptr) {
        throw DLLModExc(fileName, fileName);
    }
    module_ = reinterpret_cast<void*>(h);
}

void DLLMod::unload() {
    if (module_ != nullptr) {
        ::FreeLibrary(reinterpret_cast<HMODULE>(module_));
        // Clearing the handle makes a second unload harmless and lets load work again.
        module_ = nullptr;
    }
}

void* DLLMod::getSymbol(const char* name) {
    if (module_ == nullptr || name == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void*>(::GetProcAddress(reinterpret_cast<HMODULE>(module_), name));
}
