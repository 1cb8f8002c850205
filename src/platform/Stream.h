// Base of the byte streams: points at a StreamSource it does not own.
// Closing a stream closes the source for every stream sharing it.
#pragma once

class StreamSource;

class Stream {
public:
    Stream() : p_src_(nullptr) {}
    explicit Stream(StreamSource* source) : p_src_(source) {}
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    // Does not close the source.
    virtual ~Stream() = default;

    virtual void close() = 0;
    // Whether closing the source from another thread ends a call blocked in
    // this stream; when not, a blocked listener must be ended another way.
    virtual bool isInterruptible() = 0;

    // May be set only once.
    void setSource(StreamSource* source);
    StreamSource* getSource() const { return p_src_; }

private:
    StreamSource* p_src_;
};
