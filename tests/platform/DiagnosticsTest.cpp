// The library's diagnostic lines: where VELKKVT2_DIAGNOSTICS sends them, and
// that each arrives whole even when several threads write at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Diagnostics.h"
#include "ReadFile.h"

namespace {

// Checks where diagnostic lines end up by setting the environment variable, calling Diagnostics,
// and then reading back either the captured standard streams or a log file. The variable belongs
// to the whole process, so the fixture unsets it after each test and builds each log path from the
// test's own name. Tests change the variable between calls, so they rely on Diagnostics noticing
// the new value at the next call. The last test lets several threads share one log and checks
// every line that arrives.
void setVariable(const char* value) {
#ifdef _WIN32
    // On Windows an empty value removes the variable, so null and "" have the same effect here.
    _putenv_s(Diagnostics::kVariable, value ? value : "");
#else
    if (value)
        setenv(Diagnostics::kVariable, value, 1);
    else
        unsetenv(Diagnostics::kVariable);
#endif
}

using kvt2test::readFile;

class DiagnosticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = ::testing::TempDir() + "kvt2_diagnostics_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
        // Lines are appended, so a log left by an earlier run would show up in what this test
        // reads back.
        std::remove(path_.c_str());
    }
    void TearDown() override {
        setVariable(nullptr);
        std::remove(path_.c_str());
    }
    std::string path_;
};

TEST_F(DiagnosticsTest, TheVariableChoosesTheDestination) {
    struct Case {
        const char* what;
        const char* value;  // nullptr: unset
        const char* expectOut;
        const char* expectErr;
    } cases[] = {
        {"unset: standard output", nullptr, "issueCmd  hostNak 23\n", ""},
        {"empty: standard output", "", "issueCmd  hostNak 23\n", ""},
        {"stdout", "stdout", "issueCmd  hostNak 23\n", ""},
        {"stderr", "stderr", "", "issueCmd  hostNak 23\n"},
        {"off", "off", "", ""},
    };
    for (const Case& c : cases) {
        setVariable(c.value);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        Diagnostics::line("issueCmd  hostNak %d", 23);
        std::string err = ::testing::internal::GetCapturedStderr();
        std::string out = ::testing::internal::GetCapturedStdout();
        // Comparing both streams also catches a line that goes to the wrong one or to both.
        EXPECT_EQ(c.expectOut, out) << c.what;
        EXPECT_EQ(c.expectErr, err) << c.what;
    }
}

TEST_F(DiagnosticsTest, AssertionReportsGoToStandardErrorUnlessRedirected) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Diagnostics::errorLine("Assertion failed: %s", "p_buf_ != 0");
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ("", out);
    EXPECT_EQ("Assertion failed: p_buf_ != 0\n", err);

    // Once the variable names a file, the same call must write there.
    setVariable(path_.c_str());
    Diagnostics::errorLine("Assertion failed: %s", "x");
    EXPECT_EQ("Assertion failed: x\n", readFile(path_));
}

TEST_F(DiagnosticsTest, AFilePathIsAppendedTo) {
    {
        // The inner block closes this stream, so "earlier" is on disk before Diagnostics writes to
        // the file.
        std::ofstream existing(path_, std::ios::binary);
        existing << "earlier\n";
    }
    setVariable(path_.c_str());
    ::testing::internal::CaptureStdout();
    Diagnostics::line("api--> Stopped gracefully.");
    Diagnostics::line("sample rate %d %d ", 10, 1);
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
    EXPECT_EQ("earlier\napi--> Stopped gracefully.\nsample rate 10 1 \n", readFile(path_));
}

TEST_F(DiagnosticsTest, AnUnwritableFileLosesTheLineQuietly) {
    std::string missingDir = ::testing::TempDir() + "kvt2_no_such_dir/x/diag.log";
    setVariable(missingDir.c_str());
    ::testing::internal::CaptureStdout();
    Diagnostics::line("PollScanner not alive");
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
    const char text[] = "x\n";
    // write() reports the failure that line() leaves unmentioned; 2 is the length of "x\n".
    EXPECT_FALSE(Diagnostics::write(text, 2, Diagnostics::Stream::kOut));
}

TEST_F(DiagnosticsTest, ALongLineIsCutAndStillEndsTheLine) {
    setVariable(path_.c_str());
    std::string longText(3 * Diagnostics::kMaxLine, 'a');
    Diagnostics::line("%s", longText.c_str());
    std::string got = readFile(path_);
    // The cut takes text, not the line end: kMaxLine - 2 letters plus the newline make kMaxLine -
    // 1 bytes.
    ASSERT_EQ(Diagnostics::kMaxLine - 1, got.size());
    EXPECT_EQ('\n', got.back());
    EXPECT_EQ(std::string(Diagnostics::kMaxLine - 2, 'a'), got.substr(0, got.size() - 1));
}

TEST_F(DiagnosticsTest, LinesFromManyThreadsArriveWhole) {
    setVariable(path_.c_str());
    const int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) Diagnostics::line("thread %d line %03d ..........", t, i);
        });
    for (auto& th : threads) th.join();
    std::istringstream in(readFile(path_));
    std::string line;
    int count = 0;
    // next[t] is the line number due from thread t. Threads may interleave in any way, but each
    // one's numbers must count up from 0.
    std::vector<int> next(kThreads, 0);
    while (std::getline(in, line)) {
        int t = -1, i = -1;
        ASSERT_EQ(2, std::sscanf(line.c_str(), "thread %d line %d ..........", &t, &i)) << line;
        // t indexes next below, so its range has to be settled first.
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(next[t]++, i) << "lines of one thread keep their order";
        EXPECT_EQ(std::string("thread ") + std::to_string(t) + " line " +
                      (i < 10    ? "00"
                       : i < 100 ? "0"
                                 : "") +
                      std::to_string(i) + " ..........",
                  line);
        ++count;
    }
    // Missing last lines of a thread would pass the order check, so the total of 4 * 200 = 800 is
    // compared as well.
    EXPECT_EQ(kThreads * kLines, count);
}

}  // namespace
