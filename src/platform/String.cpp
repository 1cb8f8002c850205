// String: owned or wrapped NUL-terminated byte text with bounded searches.
#include "platform/String.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Keeps byte text in a buffer that is either owned, and then replaced by a larger one when needed,
// or wrapped, and then fixed in size so that longer text is cut. Most results are written through
// assign(), which copies its source first, so an output may be the string being read; case mapping
// writes through mapInto() instead. A string may also have no buffer at all, which differs from
// empty text: searches then return -1 and comparisons fail. Searches look only at the text before
// the first NUL.
char lowerOf(char c) {
    // The character tests are undefined for negative values, which a signed char gives for bytes
    // above 127. In ASCII the two cases lie 32 apart: 'A' is 65 and 'a' is 97.
    unsigned char u = static_cast<unsigned char>(c);
    return std::isupper(u) ? static_cast<char>(u + 32) : c;
}

char upperOf(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return std::islower(u) ? static_cast<char>(u - 32) : c;
}

bool inSet(const char* set, int setLen, char c) {
    for (int i = 0; i < setLen; ++i) {
        if (set[i] == c) {
            return true;
        }
    }
    return false;
}

}  // namespace

String::String() : data_(nullptr), capacity_(0), owned_(true) {}

// The capacity counts the terminating NUL, so 10 leaves room for 9 characters. Zero or less gives
// a string without a buffer.
String::String(int capacity) : data_(nullptr), capacity_(0), owned_(true) {
    if (capacity > 0) {
        data_ = new char[static_cast<size_t>(capacity)]();
        capacity_ = capacity;
    }
}

String::String(const char* text) : String() {
    assign(text);
}

// The copy owns its buffer even when other wraps one, and is sized to the text, not to other's
// capacity.
String::String(const String& other) : String() {
    if (other.hasBuffer()) {
        assign(other.data_, other.length());
    }
}

// The caller's memory is neither copied nor freed and must outlive this object. A null buffer or a
// capacity below 1 leaves an unowned string without a buffer, which later assignments cannot fill.
String::String(char* buffer, int capacity)
    : data_(buffer), capacity_(buffer != nullptr && capacity > 0 ? capacity : 0), owned_(false) {
    if (capacity_ == 0) {
        data_ = nullptr;
    }
}

String::~String() {
    freeOwned();
}

// Leaves owned_ as it was; allocate() sets it when a new buffer follows.
void String::freeOwned() {
    if (owned_) {
        delete[] data_;
    }
    data_ = nullptr;
    capacity_ = 0;
}

String& String::operator=(const char* text) {
    assign(text);
    return *this;
}

String& String::operator=(const String& other) {
    assign(other);
    return *this;
}

bool String::operator==(const char* text) const {
    return equals(text);
}
bool String::operator==(const String& other) const {
    return equals(other);
}
bool String::operator!=(const char* text) const {
    return !equals(text);
}
bool String::operator!=(const String& other) const {
    return !equals(other);
}

void String::assign(const char* bytes, int length) {
    if (bytes == nullptr || length < 0) {
        return;
    }
    // The source may lie inside our own buffer (self-assignment, substring of
    // itself): take a copy before the buffer is cleared or replaced.
    std::string copy(bytes, static_cast<size_t>(length));
    // The text needs length + 1 bytes: for length 5 a capacity of 6 is kept, while 5 is replaced.
    // A larger owned buffer is reused and does not shrink.
    if (owned_ && (data_ == nullptr || capacity_ <= length)) {
        allocate(length + 1);
    }
    if (!hasBuffer()) {
        return;
    }
    // Clearing the whole buffer supplies the terminator, as at most capacity_ - 1 bytes are copied
    // over it. A wrapped buffer of 4 given "abcdef" ends as "abc".
    std::memset(data_, 0, static_cast<size_t>(capacity_));
    int n = length < capacity_ - 1 ? length : capacity_ - 1;
    std::memcpy(data_, copy.data(), static_cast<size_t>(n));
}

void String::assign(const char* text) {
    if (text == nullptr) {
        return;
    }
    assign(text, static_cast<int>(std::strlen(text)));
}

void String::assign(const String& other) {
    assign(other.c_str());
}

// A string without a buffer equals nothing, not even "". Comparing lengths first keeps memcmp()
// inside both texts.
bool String::equals(const char* text) const {
    if (text == nullptr || !hasBuffer()) {
        return false;
    }
    int len = length();
    return std::strlen(text) == static_cast<size_t>(len) && std::memcmp(data_, text, len) == 0;
}

bool String::equals(const String& other) const {
    return equals(other.c_str());
}

bool String::equalsIgnoreCase(const char* text) const {
    if (text == nullptr || !hasBuffer()) {
        return false;
    }
    int len = length();
    if (std::strlen(text) != static_cast<size_t>(len)) {
        return false;
    }
    for (int i = 0; i < len; ++i) {
        if (lowerOf(data_[i]) != lowerOf(text[i])) {
            return false;
        }
    }
    return true;
}

bool String::equalsIgnoreCase(const String& other) const {
    return equalsIgnoreCase(other.c_str());
}

// The capacity bounds the scan, so a wrapped buffer without a NUL is read as full text and not
// overrun.
int String::length() const {
    if (!hasBuffer()) {
        return 0;
    }
    return static_cast<int>(strnlen(data_, static_cast<size_t>(capacity_)));
}

// The limit is the capacity, not the text length, so positions after the NUL are readable too.
char String::charAt(int pos) const {
    if (!hasBuffer() || pos < 0 || pos >= capacity_) {
        return 0;
    }
    return data_[pos];
}

// Copies raw buffer bytes, including those after the text, and adds no terminator: n = 10 with
// capacity 6 copies and returns 6.
int String::copyTo(char* out, int n) const {
    if (out == nullptr || !hasBuffer() || n <= 0) {
        return 0;
    }
    int count = n < capacity_ ? n : capacity_;
    std::memcpy(out, data_, static_cast<size_t>(count));
    return count;
}

// In "abcabc", searching "bc" from 2 fails at 2 and 3 and returns 4. An empty s matches at from,
// provided from lies inside the text.
int String::indexOf(const String& s, int from) const {
    if (!hasBuffer() || !s.hasBuffer() || from < 0 || from >= capacity_) {
        return -1;
    }
    int len = length();
    int slen = s.length();
    for (int p = from; p < len; ++p) {
        // The remaining text is shorter than s, so no later position can match; this also keeps
        // memcmp() within the text.
        if (slen > len - p) {
            break;
        }
        if (std::memcmp(data_ + p, s.data_, static_cast<size_t>(slen)) == 0) {
            return p;
        }
    }
    return -1;
}

int String::indexOf(char c, int from) const {
    if (!hasBuffer() || from < 0 || from >= capacity_) {
        return -1;
    }
    int len = length();
    for (int p = from; p < len; ++p) {
        if (data_[p] == c) {
            return p;
        }
    }
    return -1;
}

int String::findFirstOf(const String& set, int from) const {
    if (!hasBuffer() || !set.hasBuffer() || from < 0 || from >= capacity_) {
        return -1;
    }
    int len = length();
    int setLen = set.length();
    for (int p = from; p < len; ++p) {
        if (inSet(set.data_, setLen, data_[p])) {
            return p;
        }
    }
    return -1;
}

int String::findFirstNotOf(char c, int from) const {
    if (!hasBuffer() || from < 0 || from >= capacity_) {
        return -1;
    }
    int len = length();
    for (int p = from; p < len; ++p) {
        if (data_[p] != c) {
            return p;
        }
    }
    return -1;
}

// With an empty set no character is excluded, so from itself is returned when it lies inside the
// text.
int String::findFirstNotOf(const String& set, int from) const {
    if (!hasBuffer() || !set.hasBuffer() || from < 0 || from >= capacity_) {
        return -1;
    }
    int len = length();
    int setLen = set.length();
    for (int p = from; p < len; ++p) {
        if (!inSet(set.data_, setLen, data_[p])) {
            return p;
        }
    }
    return -1;
}

namespace {

// Start position of a backward search: -1 or anything past the end means the
// last character; other negative positions find nothing.
int backwardStart(int from, int len) {
    if (len <= 0) {
        return -1;
    }
    // For len 5, both -1 and 7 start at 4, while 2 stays 2.
    if (from == -1 || from >= len) {
        return len - 1;
    }
    return from;  // may be < -1: the loops below then do nothing
}

}  // namespace

// Returns the position of the match's last character, not its first: "bc" in "abcabc" gives 5.
// from likewise limits where the match may end, so from = 4 gives 2.
int String::lastIndexOf(const String& s, int from) const {
    if (!hasBuffer() || !s.hasBuffer()) {
        return -1;
    }
    int len = length();
    int slen = s.length();
    for (int e = backwardStart(from, len); e >= 0; --e) {
        // The match would have to begin before the text, and moving further back only makes that
        // worse.
        if (e - slen + 1 < 0) {
            break;
        }
        bool match = true;
        for (int k = 0; k < slen; ++k) {
            if (data_[e - k] != s.data_[slen - 1 - k]) {
                match = false;
                break;
            }
        }
        if (match) {
            return e;
        }
    }
    return -1;
}

int String::lastIndexOf(char c, int from) const {
    if (!hasBuffer()) {
        return -1;
    }
    for (int p = backwardStart(from, length()); p >= 0; --p) {
        if (data_[p] == c) {
            return p;
        }
    }
    return -1;
}

int String::findLastOf(const String& set, int from) const {
    if (!hasBuffer() || !set.hasBuffer()) {
        return -1;
    }
    int setLen = set.length();
    for (int p = backwardStart(from, length()); p >= 0; --p) {
        if (inSet(set.data_, setLen, data_[p])) {
            return p;
        }
    }
    return -1;
}

int String::findLastNotOf(char c, int from) const {
    if (!hasBuffer()) {
        return -1;
    }
    for (int p = backwardStart(from, length()); p >= 0; --p) {
        if (data_[p] != c) {
            return p;
        }
    }
    return -1;
}

// Finds the end of the text without trailing set characters: "ab  " with a set of one space gives
// 1.
int String::findLastNotOf(const String& set, int from) const {
    if (!hasBuffer() || !set.hasBuffer()) {
        return -1;
    }
    int setLen = set.length();
    for (int p = backwardStart(from, length()); p >= 0; --p) {
        if (!inSet(set.data_, setLen, data_[p])) {
            return p;
        }
    }
    return -1;
}

void String::substring(String& out, int begin, int end) const {
    if (!hasBuffer() || begin < 0) {
        return;
    }
    int len = length();
    // end is exclusive and -1 means the text's end: on "abcdef", (2, 4) gives "cd" and (2, -1)
    // gives "cdef". An empty range leaves out unchanged.
    if (end == -1 || end > len) {
        end = len;
    }
    if (end - begin > 0) {
        out.assign(data_ + begin, end - begin);
    }
}

String String::substring(int begin, int end) const {
    String out;
    substring(out, begin, end);
    return out;
}

void String::mapInto(String& out, char (*map)(char)) const {
    if (!hasBuffer()) {
        return;
    }
    // When out is this string the capacities are equal, so its buffer is not replaced and the
    // mapping runs in place. A wrapped out keeps its size and takes what fits.
    if (out.owned_ && (out.data_ == nullptr || out.capacity_ < capacity_)) {
        out.allocate(capacity_);
    }
    if (!out.hasBuffer() || out.capacity_ < 2) {
        return;
    }
    int len = length();
    int n = len < out.capacity_ - 1 ? len : out.capacity_ - 1;
    for (int i = 0; i < n; ++i) {
        out.data_[i] = map(data_[i]);
    }
    // The buffer is not cleared here, so the NUL must be written to cut off any older, longer
    // text.
    out.data_[n] = '\0';
}

void String::toLower(String& out) const {
    mapInto(out, lowerOf);
}

String String::toLower() const {
    String out;
    toLower(out);
    return out;
}

void String::toUpper(String& out) const {
    mapInto(out, upperOf);
}

String String::toUpper() const {
    String out;
    toUpper(out);
    return out;
}

void String::concat(String& out, const String& other) const {
    if (!other.hasBuffer()) {
        return;
    }
    // Built aside first: out may be this string or other. An owned out grows
    // to hold the whole result; a wrapped one keeps what fits.
    std::string joined(c_str());
    joined.append(other.c_str());
    out.assign(joined.data(), static_cast<int>(joined.size()));
}

String String::operator+(const String& other) const {
    String out;
    concat(out, other);
    return out;
}

// Unlike an empty substring(), n = 0 does assign, which empties out; a negative n leaves it
// unchanged.
void String::left(String& out, int n) const {
    if (!hasBuffer() || n < 0) {
        return;
    }
    int len = length();
    out.assign(data_, n < len ? n : len);
}

String String::left(int n) const {
    String out;
    left(out, n);
    return out;
}

// Drops the old contents, so callers must save any text they still need. The new buffer is zeroed
// and therefore starts as empty text.
void String::allocate(int capacity) {
    freeOwned();
    owned_ = true;
    if (capacity > 0) {
        data_ = new char[static_cast<size_t>(capacity)]();
        capacity_ = capacity;
    }
}
