// The owner of a real descriptor (file, socket, serial handle) that streams
// read and write through; closing it ends every stream over it.
#pragma once

class StreamSource {
public:
    virtual ~StreamSource() = default;
    // Releases the descriptor; closing twice is harmless.
    virtual void close() = 0;
    virtual bool isOpen() = 0;
};
