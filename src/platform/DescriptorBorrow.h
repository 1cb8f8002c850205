// Holds a source's descriptor for the length of one system call and gives it
// back on every path, so that a close from another thread cannot release the
// descriptor (and let its number be reused) under the call.
#pragma once

#include "platform/DescriptorSource.h"
#include "platform/IOExc.h"

class DescriptorBorrow {
public:
    explicit DescriptorBorrow(StreamSource* src)
        : p_src_(dynamic_cast<DescriptorSource*>(src)),
          d_(p_src_ != nullptr ? p_src_->borrow() : DescriptorSource::kNoDescriptor) {}
    ~DescriptorBorrow() {
        if (p_src_ != nullptr) {
            p_src_->giveBack(d_);
        }
    }
    DescriptorBorrow(const DescriptorBorrow&) = delete;
    DescriptorBorrow& operator=(const DescriptorBorrow&) = delete;

    int fd() const { return static_cast<int>(d_); }
    intptr_t descriptor() const { return d_; }
    DescriptorSource* source() const { return p_src_; }
    bool valid() const { return d_ != DescriptorSource::kNoDescriptor; }
    // Throws IOStreamClosedExc when the source had no descriptor to lend:
    // what every read, write and setting on a closed stream or port raises.
    void requireOpen() const {
        if (!valid()) {
            throw IOStreamClosedExc();
        }
    }
    // False once the source was closed after the borrow.
    bool stillOpen() const { return valid() && p_src_->stillHolds(d_); }

private:
    DescriptorSource* p_src_;
    intptr_t d_;
};
