// The I/O exceptions and their fixed and formatted messages.
#include "platform/IOExc.h"

#include <cstdio>

namespace {

// Supplies the texts of the I/O failures. Classes with one fixed meaning pass a constant up to
// IOExc, others forward the caller's text, and the constructors that take a system error code
// start without a message, format one in a local buffer and set it afterwards.
constexpr int kFormattedMax = 255;
constexpr int kErrnoTextSize = 128;
constexpr const char* kStreamClosedText = "I/O stream closed.";
constexpr const char* kStreamAlreadyOpenText = "I/O stream already open.";
constexpr const char* kEmptyFilenameText = "Empty filename";
constexpr const char* kCommBreakText = "Comm Break";

}  // namespace

IOExc::IOExc(const char* text, DebugInfo* info) : Exc(text, info) {}

IOExc::IOExc(int errnoValue) : Exc() {
    char text[kErrnoTextSize];
    setMessage(errnoText(errnoValue, text, sizeof text));
}

IOStreamClosedExc::IOStreamClosedExc(DebugInfo* info) : IOExc(kStreamClosedText, info) {}

IOStreamAlreadyOpenExc::IOStreamAlreadyOpenExc(DebugInfo* info) : IOExc(kStreamAlreadyOpenText, info) {}

InvalidFilenameIOExc::InvalidFilenameIOExc(const char* fileName, DebugInfo* info)
    : IOExc((fileName == nullptr || *fileName == '\0') ? kEmptyFilenameText : fileName, info) {}

TimeoutIOExc::TimeoutIOExc(const char* text, DebugInfo* info) : IOExc(text, info) {}

EOFIOExc::EOFIOExc(const char* text, DebugInfo* info) : IOExc(text, info) {}

// Passes no text up; a handler reads the two numbers through getCapacity and getLost.
FIFOOverIOExc::FIFOOverIOExc(int capacity, int lost) : IOExc(nullptr, nullptr), capacity_(capacity), lost_(lost) {}

SocketIOExc::SocketIOExc(const char* text, DebugInfo* info) : IOExc(text, info) {}

SocketIOExc::SocketIOExc(const char* context, int wsaError, DebugInfo* info) : IOExc(nullptr, info) {
    char buf[kFormattedMax + 1];
    // Context "connect" with code 10061 gives "connect (WSA code=10061)". An overlong context is
    // cut at 255 characters, which drops the code first.
    std::snprintf(buf, sizeof buf, "%s (WSA code=%d)", context ? context : "", wsaError);
    setMessage(buf);
}

// The empty context selects the formatting constructor and leaves a leading space, as in " (WSA
// code=10061)".
ServerAcceptSocketIOExc::ServerAcceptSocketIOExc(int wsaError, DebugInfo* info) : SocketIOExc("", wsaError, info) {}

SerialPortIOExc::SerialPortIOExc(const char* text, DebugInfo* info) : IOExc(text, info) {}

SerialPortIOExc::SerialPortIOExc(const char* context, int systemError, DebugInfo* info) : IOExc(nullptr, info) {
    char buf[kFormattedMax + 1];
    std::snprintf(buf, sizeof buf, "%s (err code=%d)", context ? context : "", systemError);
    setMessage(buf);
}

// Selects the plain-text constructor, so the message is the parameter name alone, without an error
// code.
InvalidParamSerialPortIOExc::InvalidParamSerialPortIOExc(const char* paramName, DebugInfo* info)
    : SerialPortIOExc(paramName, info) {}

BreakSerialPortIOExc::BreakSerialPortIOExc(DebugInfo* info) : SerialPortIOExc(kCommBreakText, info) {}
