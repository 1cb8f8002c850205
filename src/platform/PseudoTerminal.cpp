// Pseudo-terminal pair for the simulated instrument's serial line: what
// every system shares.
#include "platform/PseudoTerminal.h"

#include <cstring>

// Ties both streams to one shared source, so closing either stream closes the master for both, and
// interruptUsers sets the cancel event that source and streams have in common.
PseudoTerminalSource::~PseudoTerminalSource() {
    close();
}

void PseudoTerminalSource::interruptUsers(intptr_t d) {
    (void)d;
    if (p_cancel_ != nullptr) {
        p_cancel_->set();
    }
}

void PseudoTerminalInputStream::close() {
    if (getSource() != nullptr) {
        getSource()->close();
    }
}

void PseudoTerminalOutputStream::close() {
    if (getSource() != nullptr) {
        getSource()->close();
    }
}

PseudoTerminal::PseudoTerminal() : source_(&cancel_), input_(&cancel_), output_(&cancel_), slave_(-1) {
    std::memset(slavePath_, 0, sizeof slavePath_);
    attachStreams();
}

PseudoTerminal::~PseudoTerminal() {
    close();
}

void PseudoTerminal::attachStreams() {
    // A stream that already has a source is left alone, so repeated calls change nothing.
    if (input_.getSource() == nullptr) {
        input_.setSource(&source_);
    }
    if (output_.getSource() == nullptr) {
        output_.setSource(&source_);
    }
}
