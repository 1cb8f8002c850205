// The VELKKVT2_DIAGNOSTICS value as a user or a launcher sets it, read for
// every diagnostic line: "stdout", "stderr", "off", empty, or a file path of
// any length and bytes. Reading it never runs past the value or the buffer; a
// value too long for a path counts as unset; every line that reaches a file
// is whole, ends in one '\n' and is at most the longest line.
//
// Paths are made to lie in a scratch folder of this process (the value's
// '/' become '_'), so no input writes outside it; standard output, where
// unset values write, goes to /dev/null. The value "stderr" is read but not
// written to: that stream is the fuzzer's log. The input: the value, a NUL,
// the text of the line.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzCheck.h"
#include "platform/Diagnostics.h"
#include "platform/SysUtil.h"

namespace {

struct Scratch {
    std::string folder;
    Scratch() {
        folder =
            (std::filesystem::temp_directory_path() / ("kvt2-diagnostics-fuzz-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
        const int null = ::open("/dev/null", O_WRONLY);
        FUZZ_CHECK(null >= 0 && ::dup2(null, 1) == 1);
        ::close(null);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// The variable's entry lives in a buffer of this target, changed in place:
// setenv keeps every value it was ever given, which over millions of
// inputs is gigabytes.
void setValue(const std::string& value) {
    static char entry[2 * 8192 + 64];
    static bool put = false;
    const std::string text = std::string(Diagnostics::kVariable) + "=" + value;
    FUZZ_CHECK(text.size() < sizeof entry);
    std::memcpy(entry, text.c_str(), text.size() + 1);
    if (!put) FUZZ_CHECK(putenv(entry) == 0);
    put = true;
}

bool keyword(const std::string& v) {
    return v.empty() || v == "stdout" || v == "stderr" || v == "off";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch;
    if (size > 8192) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    std::string value = input.substr(0, nul);
    const std::string line = nul == std::string::npos ? "" : input.substr(nul + 1);

    std::string path;
    if (!keyword(value)) {
        for (char& c : value)
            if (c == '/') c = '_';
        value = scratch.folder + "/" + value;
        path = value;
    }
    setValue(value);

    // The value as the library reads it: whole, or not at all.
    char buf[Diagnostics::kMaxPath];
    std::memset(buf, 'X', sizeof buf);
    const bool fits = readEnvironment(Diagnostics::kVariable, buf, sizeof buf);
    FUZZ_CHECK(fits == (value.size() < sizeof buf));
    if (fits) FUZZ_CHECK(value == buf);

    if (value == "stderr") return 0;
    const bool written = Diagnostics::write(line.data(), line.size(), Diagnostics::Stream::kOut);
    if (keyword(value) || !fits) FUZZ_CHECK(written);
    Diagnostics::line("%s", line.c_str());

    if (!path.empty() && fits) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) {
            std::ifstream in(path, std::ios::binary);
            const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // the raw text as given, then one formatted line
            FUZZ_CHECK(written && file.compare(0, line.size(), line) == 0);
            const std::string last = file.substr(line.size());
            FUZZ_CHECK(!last.empty() && last.size() <= Diagnostics::kMaxLine - 1 && last.back() == '\n');
            std::filesystem::remove(path, ec);
        }
    }
    return 0;
}
