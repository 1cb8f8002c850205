// What a program printed or a file holds, taken apart the way tests read it:
// whether a part appears in it, its lines, and its blank-separated words.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace kvt2test {

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The lines of text without their line breaks; a last line needs none.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The words of text, whatever blanks and line breaks stand between them.
inline std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

}  // namespace kvt2test
