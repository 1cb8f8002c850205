// The whole content of a file a test has a program write (or a source file
// it checks), byte for byte; empty when the file cannot be read.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace kvt2test {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The same read as text: the system's line ends (CR LF on Windows) come back
// as "\n", for files the code under test writes as text.
inline std::string readTextFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace kvt2test
