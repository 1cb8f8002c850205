// The per-thread last system error and the system's message texts.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/SystemError.h"

namespace {

// The last error set in one thread must stay invisible to another, and message texts must match
// strerror() within the given buffer. messageText() returns the number of characters written
// without the NUL, and 0 with an empty text for a code that has no message.
TEST(SystemErrorTest, LastErrorIsPerThread) {
    SystemError::setLast(15);
    uint32_t seenElsewhere = 99;
    std::thread t([&] {
        seenElsewhere = SystemError::getLast();
        SystemError::setLast(40);
    });
    t.join();
    EXPECT_EQ(0u, seenElsewhere) << "a new thread starts with no error";
    EXPECT_EQ(15u, SystemError::getLast());
    SystemError::setLast(0);
    EXPECT_EQ(0u, SystemError::getLast());
}

TEST(SystemErrorTest, MessageTexts) {
    char out[256];
    int n = SystemError::messageText(ENOENT, out, sizeof out);
    EXPECT_STREQ(std::strerror(ENOENT), out);
    EXPECT_EQ(static_cast<int>(std::strlen(out)), n);

    struct Case {
        const char* what;
        uint32_t code;
    } none[] = {{"zero", 0}, {"unknown small code", 4000}, {"far outside", 0x2000010}, {"negative", 0xFFFFFFFF}};
    for (const auto& c : none) {
        // The fill makes sure that the empty text was written by the call and is not left over.
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(0, SystemError::messageText(c.code, out, sizeof out)) << c.what;
        EXPECT_STREQ("", out) << c.what;
    }

    // Six bytes hold five characters and the NUL.
    char small[6];
    n = SystemError::messageText(ENOENT, small, sizeof small);
    EXPECT_EQ(5, n);
    EXPECT_EQ(std::string(std::strerror(ENOENT)).substr(0, 5), small);
    EXPECT_EQ(0, SystemError::messageText(ENOENT, nullptr, 10));
}

}  // namespace
