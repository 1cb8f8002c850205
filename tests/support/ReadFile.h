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

}  // namespace kvt2test
