// Splits a writable text into tokens in place, like strtok but keeping empty
// tokens ("a,,b" gives "a", "", "b"). The property parser and the list texts
// of the configuration objects use it.
#pragma once

class StrToken {
public:
    static constexpr int kMaxDelims = 20;

    StrToken();
    StrToken(char* text, const char* delims, bool reverse = false);
    virtual ~StrToken() = default;

    // The text is modified in place and must outlive the tokens.
    virtual void init(char* text, const char* delims, bool reverse = false);
    // Forward: the next token, null when the text is used up.
    virtual char* next();
    // Reverse: the token after the previous delimiter, scanning backwards;
    // the first token of the text is returned last, then null.
    virtual char* prev();

private:
    bool isDelim(char c) const;

    char* p_pos_;
    char* p_begin_;  // start of the text, so prev() can end at its first token
    char delims_[kMaxDelims + 1];
};
