// A pseudo-terminal pair: the simulated instrument's end of a serial line.
// The master side is an IOStream for the simulator; the slave device path is
// what a SerialPort opens as the client's line. The pair keeps its own handle
// on the slave so that a client may open and close the line repeatedly.
#pragma once

#include <cstdint>

#include "platform/CancelEvent.h"
#include "platform/DescriptorSource.h"
#include "platform/IOStream.h"
#include "platform/InputStream.h"
#include "platform/OutputStream.h"

// The master descriptor; closing it releases a read waiting on it.
class PseudoTerminalSource : public DescriptorSource {
public:
    explicit PseudoTerminalSource(CancelEvent* cancel) : p_cancel_(cancel) {}
    ~PseudoTerminalSource() override;

protected:
    void interruptUsers(intptr_t d) override;

private:
    CancelEvent* p_cancel_;
};

// Reads what has arrived from the line: blocks until at least one byte is
// there, returns up to length bytes. IOStreamClosedExc once closed.
class PseudoTerminalInputStream : public InputStream {
public:
    explicit PseudoTerminalInputStream(CancelEvent* cancel) : p_cancel_(cancel) {}
    int available() override;
    int read(uint8_t* buf, int offset, int length) override;
    bool isInterruptible() override { return true; }
    void close() override;

private:
    CancelEvent* p_cancel_;
};

// Writes all bytes to the line. IOStreamClosedExc once closed.
class PseudoTerminalOutputStream : public OutputStream {
public:
    explicit PseudoTerminalOutputStream(CancelEvent* cancel) : p_cancel_(cancel) {}
    void write(const uint8_t* buf, int offset, int length) override;
    void flush() override {}
    bool isInterruptible() override { return true; }
    void close() override;

private:
    CancelEvent* p_cancel_;
};

class PseudoTerminal : public IOStream {
public:
    static constexpr int kPathSize = 128;

    PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal() override;

    // Creates the pair with both sides in raw mode; false when the system
    // refuses (or the pair is already open).
    bool open();
    // Closes both sides; a read waiting on the master returns.
    void close() override;
    bool isOpen() { return source_.isOpen(); }
    // The slave device (e.g. /dev/pts/5); empty before open().
    const char* slavePath() const { return slavePath_; }

    InputStream* getInputStream() override { return &input_; }
    OutputStream* getOutputStream() override { return &output_; }
    void attachStreams() override;

private:
    CancelEvent cancel_;
    PseudoTerminalSource source_;
    PseudoTerminalInputStream input_;
    PseudoTerminalOutputStream output_;
    intptr_t slave_;
    char slavePath_[kPathSize];
};
