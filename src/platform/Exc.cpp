// Exceptions: bounded message storage, location records and the messages of
// the non-I/O classes.
#include "platform/Exc.h"
#include "platform/TextCopy.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Keeps an exception's message in a fixed array inside the object, so that only the location text
// needs the heap. The classes that format their text do so in a local buffer and hand the result
// to setMessage, which cuts it to 255 characters. A DebugInfo passed by pointer is copied into the
// exception's own member and deleted at once, so the caller must not touch it again.
constexpr const char* kDebugInfoFormat = "File: %s at line %d";
constexpr int kDebugInfoBufferSize = 512;
constexpr int kErrnoTextMax = 127;
constexpr int kStdcBufferSize = 512;
constexpr int kIndexFormatSize = 128;
constexpr const char* kStdcContextJoin = "failed. errno message: ";

// Copies at most max characters of src into a zeroed dst of max + 1 bytes.
void copyBounded(char* dst, int dstSize, const char* src) {
    std::memset(dst, 0, static_cast<size_t>(dstSize));
    copyText(dst, static_cast<size_t>(dstSize), src);
}

}  // namespace

// ---- DebugInfo -------------------------------------------------------------

DebugInfo::DebugInfo() : text_(nullptr) {}

DebugInfo::DebugInfo(const char* file, int line) : text_(nullptr) {
    char buf[kDebugInfoBufferSize];
    // A null file is printed as empty, because a null argument for %s is undefined. A path too
    // long for the buffer is cut at the end, so the line number is lost first.
    std::snprintf(buf, sizeof buf, kDebugInfoFormat, file ? file : "", line);
    setText(buf);
}

// text_ has to start as null, because setText deletes whatever it holds.
DebugInfo::DebugInfo(const DebugInfo& other) : text_(nullptr) {
    setText(other.text_);
}

DebugInfo& DebugInfo::operator=(const DebugInfo& other) {
    assign(other);
    return *this;
}

DebugInfo::~DebugInfo() {
    delete[] text_;
}

void DebugInfo::assign(const DebugInfo& other) {
    if (&other == this) {
        return;
    }
    setText(other.text_);
}

void DebugInfo::setText(const char* text) {
    char* copy = nullptr;
    if (text != nullptr && *text != '\0') {
        size_t n = std::strlen(text);
        // Running out of memory here must not throw while another exception is being built or
        // copied; the location is dropped instead and getText returns the empty text.
        copy = new (std::nothrow) char[n + 1];
        if (copy != nullptr) {
            std::memcpy(copy, text, n + 1);
        }
    }
    // The old text is freed only after the copy is made, so text may point into it.
    delete[] text_;
    text_ = copy;
}

// ---- Exc -------------------------------------------------------------------

Exc::Exc() {
    std::memset(message_, 0, sizeof message_);
    std::memset(detail_, 0, sizeof detail_);
}

Exc::Exc(const char* text) : Exc() {
    // Inside a constructor this virtual call reaches Exc's own setMessage, even if a derived class
    // overrides it.
    setMessage(text);
}

Exc::Exc(const char* text, DebugInfo* info) : Exc() {
    setMessage(text);
    takeDebugInfo(info);
}

Exc::Exc(const Exc& other) : debugInfo_(other.debugInfo_) {
    std::memcpy(message_, other.message_, sizeof message_);
    std::memset(detail_, 0, sizeof detail_);
}

Exc& Exc::operator=(const Exc& other) {
    if (this != &other) {
        std::memcpy(message_, other.message_, sizeof message_);
        std::memset(detail_, 0, sizeof detail_);
        debugInfo_.assign(other.debugInfo_);
    }
    return *this;
}

Exc::~Exc() = default;

const char* Exc::getMessage() const {
    return message_;
}

const char* Exc::getDetail() {
    std::memset(detail_, 0, sizeof detail_);
    return detail_;
}

void Exc::setMessage(const char* text) {
    copyBounded(message_, kMessageSize, text);
}

void Exc::takeDebugInfo(DebugInfo* info) {
    if (info != nullptr) {
        // The record must come from plain new and belong to this exception alone: handing one
        // pointer to two exceptions would delete it twice.
        debugInfo_.assign(*info);
        delete info;
    }
}

// ---- the non-I/O classes ---------------------------------------------------

UnknownHostExc::UnknownHostExc(const char* host, DebugInfo* info) : Exc(host, info) {}

STDCExc::STDCExc(int errnoValue, DebugInfo* info) : Exc(nullptr, info) {
    char text[kErrnoTextMax + 1];
    setMessage(errnoText(errnoValue, text, sizeof text));
}

STDCExc::STDCExc(const char* context, int errnoValue, DebugInfo* info) : Exc(nullptr, info) {
    char text[kErrnoTextMax + 1];
    errnoText(errnoValue, text, sizeof text);
    char buf[kStdcBufferSize];
    if (context != nullptr) {
        // With an errno text of 127 characters and the 23 of the joining words, 105 characters of
        // context still fit into the 255 that setMessage keeps.
        std::snprintf(buf, sizeof buf, "%s%s%s", text, kStdcContextJoin, context);
    } else {
        std::snprintf(buf, sizeof buf, "%s", text);
    }
    setMessage(buf);
}

IndexOutOfBoundsExc::IndexOutOfBoundsExc(unsigned index, int capacity, DebugInfo* info) : Exc(nullptr, info) {
    char buf[kIndexFormatSize + 1];
    // The index is shown as signed, so a caller's -1 reads "requested index=-1" and not as a huge
    // unsigned number.
    std::snprintf(buf, sizeof buf, "requested index=%d; list capacity=%d", static_cast<int>(index), capacity);
    setMessage(buf);
}

InsufficientBufferExc::InsufficientBufferExc(unsigned destSize, unsigned srcSize, DebugInfo* info)
    : Exc(nullptr, info) {
    char buf[kIndexFormatSize + 1];
    std::snprintf(buf, sizeof buf, "dest buf sz=%u; src buf size=%u", destSize, srcSize);
    setMessage(buf);
}

InsufficientSystemMemoryExc::InsufficientSystemMemoryExc(DebugInfo* info) : Exc(nullptr, info) {}

CriticalSectionExc::CriticalSectionExc() = default;

PropNotFoundExc::PropNotFoundExc(const char* key, DebugInfo* info) : Exc(key, info) {}

DLLModExc::DLLModExc(const char* text, DebugInfo* info) : Exc(text, info) {
    std::memset(symbol_, 0, sizeof symbol_);
}

DLLModExc::DLLModExc(const char* text, const char* symbol, DebugInfo* info) : Exc(text, info) {
    copyBounded(symbol_, kSymbolSize, symbol);
}

// Uses the constructor without a symbol, so getSymbol returns the empty text for this class.
DLLModSymExc::DLLModSymExc(const char* text, DebugInfo* info) : DLLModExc(text, info) {}
