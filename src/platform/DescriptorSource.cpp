// Descriptor sources: a descriptor is released only when no call uses it.
#include "platform/DescriptorSource.h"

// borrow() hands out the descriptor and counts the call in users_ until giveBack(). close()
// empties descriptor_ at once, so new borrows fail; the descriptor is released there if nobody
// uses it, else it waits in pendingRelease_ for the last giveBack(). A new descriptor can be set
// while an old one still waits. lock_ guards all of this state.
DescriptorSource::~DescriptorSource() {
    CSLock guard(lock_);
    if (descriptor_ != kNoDescriptor) {
        releaseDescriptor(descriptor_);
        descriptor_ = kNoDescriptor;
    }
    for (intptr_t d : pendingRelease_) {
        releaseDescriptor(d);
    }
    pendingRelease_.clear();
}

void DescriptorSource::close() {
    CSLock guard(lock_);
    if (descriptor_ == kNoDescriptor) {
        return;
    }
    const intptr_t d = descriptor_;
    descriptor_ = kNoDescriptor;
    if (users_ == 0) {
        releaseDescriptor(d);
    } else {
        interruptUsers(d);
        pendingRelease_.push_back(d);
    }
}

bool DescriptorSource::isOpen() {
    CSLock guard(lock_);
    return descriptor_ != kNoDescriptor;
}

bool DescriptorSource::setDescriptor(intptr_t d) {
    CSLock guard(lock_);
    if (descriptor_ != kNoDescriptor) {
        return false;
    }
    descriptor_ = d;
    return true;
}

intptr_t DescriptorSource::getDescriptor() {
    CSLock guard(lock_);
    return descriptor_;
}

intptr_t DescriptorSource::detach() {
    CSLock guard(lock_);
    // The new owner may close the descriptor at any time, which must not happen under a running
    // call.
    if (users_ != 0) {
        return kNoDescriptor;
    }
    const intptr_t d = descriptor_;
    descriptor_ = kNoDescriptor;
    return d;
}

intptr_t DescriptorSource::borrow() {
    CSLock guard(lock_);
    if (descriptor_ == kNoDescriptor) {
        return kNoDescriptor;
    }
    ++users_;
    return descriptor_;
}

void DescriptorSource::giveBack(intptr_t d) {
    if (d == kNoDescriptor) {
        return;
    }
    CSLock guard(lock_);
    if (users_ > 0) {
        --users_;
    }
    // users_ counts borrows of old and new descriptors together, so a closed one also waits for
    // calls on its successor.
    if (users_ == 0) {
        for (intptr_t pending : pendingRelease_) {
            releaseDescriptor(pending);
        }
        pendingRelease_.clear();
    }
}

bool DescriptorSource::stillHolds(intptr_t d) {
    CSLock guard(lock_);
    return d != kNoDescriptor && descriptor_ == d;
}
