// StrToken: in-place splitting that keeps empty tokens.
#include "platform/StrToken.h"

#include <cstring>

StrToken::StrToken() : p_pos_(nullptr), p_begin_(nullptr) {
    delims_[0] = '\0';
}

StrToken::StrToken(char* text, const char* delims, bool reverse) : StrToken() {
    init(text, delims, reverse);
}

void StrToken::init(char* text, const char* delims, bool reverse) {
    std::memset(delims_, 0, sizeof delims_);
    if (delims != nullptr) {
        std::memcpy(delims_, delims, strnlen(delims, kMaxDelims));
    }
    p_begin_ = text;
    if (!reverse || text == nullptr) {
        p_pos_ = text;
    } else {
        size_t len = std::strlen(text);
        p_pos_ = len > 0 ? text + len - 1 : nullptr;
    }
}

bool StrToken::isDelim(char c) const {
    return c != '\0' && std::strchr(delims_, c) != nullptr;
}

char* StrToken::next() {
    if (p_pos_ == nullptr || *p_pos_ == '\0') {
        return nullptr;
    }
    char* token = p_pos_;
    char* p = p_pos_;
    while (*p != '\0' && !isDelim(*p)) {
        ++p;
    }
    if (*p != '\0') {
        *p = '\0';
        p_pos_ = p + 1;
    } else {
        p_pos_ = p;
    }
    return token;
}

char* StrToken::prev() {
    if (p_pos_ == nullptr || p_begin_ == nullptr) {
        return nullptr;
    }
    for (char* q = p_pos_;; --q) {
        if (isDelim(*q)) {
            *q = '\0';
            // A delimiter at the very start leaves an empty first token,
            // which the next call returns.
            p_pos_ = q == p_begin_ ? p_begin_ : q - 1;
            return q + 1;
        }
        if (q == p_begin_) {
            break;
        }
    }
    // No delimiter left: the first token of the text ends the split.
    p_pos_ = nullptr;
    return p_begin_;
}
