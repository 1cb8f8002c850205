// One loaded dynamic library and the symbols it exports (used by modules that
// load optional components at run time).
#pragma once

class DLLMod {
public:
    DLLMod() : module_(nullptr) {}
    DLLMod(const DLLMod&) = delete;
    DLLMod& operator=(const DLLMod&) = delete;
    virtual ~DLLMod();

    // Does nothing when a module is loaded. Throws DLLModExc for a null name
    // ("Invalid DLL module name!") or when loading fails (message: the name).
    virtual void load(const char* fileName);
    virtual void unload();
    // Null when no module is loaded or the symbol is absent.
    virtual void* getSymbol(const char* name);
    bool isLoaded() const { return module_ != nullptr; }

private:
    // The system's loader, one call each (posix/ and win32/): null when the
    // file does not load or the symbol is absent.
    static void* openModule(const char* fileName);
    static void closeModule(void* module);
    static void* findSymbol(void* module, const char* name);

    void* module_;
};
