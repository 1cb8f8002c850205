// A module loaded at run time: what every system shares.
#include "platform/DLLMod.h"

#include "platform/Exc.h"

namespace {
constexpr const char* kInvalidModuleName = "Invalid DLL module name!";
}

DLLMod::~DLLMod() {
    unload();
}

void DLLMod::load(const char* fileName) {
    if (module_ != nullptr) {
        return;
    }
    if (fileName == nullptr) {
        throw DLLModExc(kInvalidModuleName);
    }
    void* h = openModule(fileName);
    if (h == nullptr) {
        throw DLLModExc(fileName, fileName);
    }
    module_ = h;
}

void DLLMod::unload() {
    if (module_ != nullptr) {
        closeModule(module_);
        module_ = nullptr;
    }
}

void* DLLMod::getSymbol(const char* name) {
    if (module_ == nullptr || name == nullptr) {
        return nullptr;
    }
    return findSymbol(module_, name);
}
