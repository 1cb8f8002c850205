// A transport seen as one input and one output stream over one source:
// the socket and the serial port. Communication resources use only this.
#pragma once

class InputStream;
class OutputStream;
class StreamSource;

class IOStream {
public:
    virtual ~IOStream() = default;
    virtual void close() = 0;
    virtual InputStream* getInputStream() = 0;
    virtual OutputStream* getOutputStream() = 0;
    virtual void attachStreams() = 0;

protected:
    // Closes the source, then both streams; every error is ignored.
    static void closeQuietly(StreamSource& source, InputStream& input, OutputStream& output);
};
