// Closing a transport's source and streams together.
#include "platform/IOStream.h"

#include "platform/InputStream.h"
#include "platform/OutputStream.h"
#include "platform/StreamSource.h"

// Gives each close its own try block, so a failure in one still lets the remaining ones run and
// nothing reaches the caller.
void IOStream::closeQuietly(StreamSource& source, InputStream& input, OutputStream& output) {
    try {
        source.close();
    } catch (...) {}
    try {
        input.close();
    } catch (...) {}
    try {
        output.close();
    } catch (...) {}
}
