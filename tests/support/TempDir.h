// A folder of a test's own in the system's temporary folder, removed with
// everything in it when the object goes. Two test processes never share one,
// so suites of several trees can run side by side.
//
//   kvt2test::TempDir dir;
//   const std::string cfg = dir.write("apply.properties", "Attn.Voltage=12\n");
#pragma once

#include <string>

namespace kvt2test {

class TempDir {
public:
    // Throws std::runtime_error when no folder can be made.
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path/name (the file need not exist).
    std::string file(const std::string& name) const;
    // Writes text to path/name and returns that path.
    std::string write(const std::string& name, const std::string& text) const;

private:
    std::string path_;
};

}  // namespace kvt2test
