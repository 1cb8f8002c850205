// Stream: the source pointer shared by every stream.
#include "platform/Stream.h"

void Stream::setSource(StreamSource* source) {
    // A stream is bound to one source for its lifetime; a second binding is
    // a programming error and is ignored.
    if (p_src_ == nullptr) {
        p_src_ = source;
    }
}
