// Parses and writes the property text forms of flags, numbers and short lists.
#include "velkcomm/VCPropText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Numbers are formed in a buffer of this size.
constexpr int kNumberTextSize = 32;
// At most this many characters before "{" are read as the count.
constexpr int kCountDigits = 19;

}  // namespace

// Converts values to text and back for storage as properties. Lists pass through fixed-width slots
// in both directions, with the count written ahead of the braces. Nothing is escaped, so list
// elements must not contain commas.
String listToText(const char* elements, int count, int width) {
    // Unusable arguments are treated as an empty list, which gives "0{}".
    if (elements == nullptr || count < 0 || width <= 0) count = 0;
    std::string text = std::to_string(count) + "{";
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ",";
        const char* e = elements + static_cast<size_t>(i) * static_cast<size_t>(width);
        // The length is bounded by the slot width, so a slot filled to its end without a NUL does
        // not run into the next one.
        text.append(e, strnlen(e, static_cast<size_t>(width)));
    }
    text += "}";
    return String(text.c_str());
}

int textToList(const char* text, int maxCount, int width, char* out) {
    if (text == nullptr || out == nullptr || width <= 0 || maxCount <= 0) return 0;
    const char* open = std::strchr(text, '{');
    const char* close = std::strchr(text, '}');
    if (open == nullptr || close == nullptr) return 0;

    char digits[kCountDigits + 1];
    size_t nDigits = static_cast<size_t>(open - text);
    if (nDigits > kCountDigits) nDigits = kCountDigits;
    std::memcpy(digits, text, nDigits);
    digits[nDigits] = '\0';
    int count = std::atoi(digits);
    // The written count is only an upper limit, cut to the room in out; a count that is missing,
    // zero or negative stores nothing.
    if (count > maxCount) count = maxCount;
    if (count <= 0) return 0;

    int stored = 0;
    // Starts on the brace itself, which is why the first piece has it stripped below. For "2{0,2}"
    // the pieces are "{0" and "2}", stored as "0" and "2".
    const char* piece = open;
    while (stored < count) {
        const char* comma = std::strchr(piece, ',');
        size_t pieceLen = comma ? static_cast<size_t>(comma - piece) : std::strlen(piece);
        const char* from = piece;
        if (pieceLen > 1 && piece[0] == '{') {
            ++from;
            --pieceLen;
        }
        // Every slot keeps its terminating NUL.
        const size_t maxChars = static_cast<size_t>(width - 1);
        // Longer elements are cut to width - 1 characters.
        const size_t n = pieceLen < maxChars ? pieceLen : maxChars;
        char* slot = out + static_cast<size_t>(stored) * static_cast<size_t>(width);
        std::memcpy(slot, from, n);
        slot[n] = '\0';
        ++stored;
        // A closing brace copied with the last element is removed and ends the list, even if the
        // count promised more: "5{1,2}" stores 2.
        if (n > 1 && slot[n - 1] == '}') {
            slot[n - 1] = '\0';
            break;
        }
        // Also ends the list when the slot was too narrow to take the brace: with width 2, "2}" is
        // copied as "2".
        if (comma == nullptr) break;
        piece = comma + 1;
    }
    return stored;
}

const char* flagToText(bool v) {
    return v ? "true" : "false";
}

bool textToFlag(const char* text) {
    return text != nullptr && std::strcmp(text, "true") == 0;
}

String intToText(int v) {
    char buf[kNumberTextSize];
    std::snprintf(buf, sizeof buf, "%d", v);
    return String(buf);
}

String uintToText(unsigned v) {
    char buf[kNumberTextSize];
    std::snprintf(buf, sizeof buf, "%u", v);
    return String(buf);
}

String doubleToText(double v) {
    char buf[kNumberTextSize];
    // "%f" keeps six decimals, so finer digits do not survive a round trip.
    std::snprintf(buf, sizeof buf, "%f", v);
    return String(buf);
}

int textToInt(const char* text) {
    return text ? std::atoi(text) : 0;
}

double textToDouble(const char* text) {
    // Trailing text is ignored: "1.5ms" reads as 1.5.
    return text ? std::strtod(text, nullptr) : 0.0;
}
