// Root of the library's exception tree, its source-location record and the
// failures that are not I/O (threads, locks, lookups, buffers, modules).
// Every failure inside the library is thrown by value and caught by reference.
#pragma once

#include <cstdint>

// Where an exception was raised: "File: <path> at line <n>", empty by default.
class DebugInfo {
public:
    DebugInfo();
    DebugInfo(const char* file, int line);
    DebugInfo(const DebugInfo& other);
    DebugInfo& operator=(const DebugInfo& other);
    virtual ~DebugInfo();

    virtual void assign(const DebugInfo& other);
    // A copy of the location text (empty when none was recorded).
    const char* getText() const { return text_ ? text_ : ""; }

private:
    void setText(const char* text);
    char* text_;  // owned, null when empty
};

// Builds the heap record an exception takes ownership of.
#define KVT2_DEBUG_INFO (new DebugInfo(__FILE__, __LINE__))

class Exc {
public:
    static constexpr int kMessageSize = 256;
    static constexpr int kDetailSize = 128;

    Exc();
    explicit Exc(const char* text);
    // Takes ownership of info (may be null): copies it and deletes it.
    Exc(const char* text, DebugInfo* info);
    Exc(const Exc& other);
    Exc& operator=(const Exc& other);
    virtual ~Exc();

    // Never null.
    virtual const char* getMessage() const;
    // Always the empty text.
    virtual const char* getDetail();
    // Clears the message, then keeps at most 255 characters of text.
    virtual void setMessage(const char* text);

    DebugInfo getDebugInfo() const { return debugInfo_; }

protected:
    void takeDebugInfo(DebugInfo* info);

private:
    char message_[kMessageSize];
    char detail_[kDetailSize];
    DebugInfo debugInfo_;
};

class UnknownHostExc : public Exc {
public:
    explicit UnknownHostExc(const char* host, DebugInfo* info = nullptr);
};

// A failure of the standard runtime: the errno text, optionally followed by
// "failed. errno message: " and the failing call.
class STDCExc : public Exc {
public:
    explicit STDCExc(int errnoValue, DebugInfo* info = nullptr);
    STDCExc(const char* context, int errnoValue, DebugInfo* info = nullptr);
};

class IndexOutOfBoundsExc : public Exc {
public:
    IndexOutOfBoundsExc(unsigned index, int capacity, DebugInfo* info = nullptr);
};

class InsufficientBufferExc : public Exc {
public:
    InsufficientBufferExc(unsigned destSize, unsigned srcSize, DebugInfo* info = nullptr);
};

class InsufficientSystemMemoryExc : public Exc {
public:
    explicit InsufficientSystemMemoryExc(DebugInfo* info = nullptr);
};

class CriticalSectionExc : public Exc {
public:
    CriticalSectionExc();
};

class PropNotFoundExc : public Exc {
public:
    explicit PropNotFoundExc(const char* key, DebugInfo* info = nullptr);
};

// Loading a dynamic module or finding a symbol in it failed.
class DLLModExc : public Exc {
public:
    static constexpr int kSymbolSize = 100;

    explicit DLLModExc(const char* text, DebugInfo* info = nullptr);
    DLLModExc(const char* text, const char* symbol, DebugInfo* info = nullptr);
    const char* getSymbol() const { return symbol_; }

private:
    char symbol_[kSymbolSize];
};

class DLLModSymExc : public DLLModExc {
public:
    explicit DLLModSymExc(const char* text, DebugInfo* info = nullptr);
};

// The system's text for an errno value, at most 127 characters, or
// "Unknown error std error string for code %d" when it has none.
// Writes into out (at least 128 bytes) and returns out.
char* errnoText(int errnoValue, char* out, int outSize);
