// CallbackOutputStream: bytes reach the plug-in client as notification 21.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CallbackOutputStream.h"

namespace {

// Drives a stream into a client that records each notification as "number:bytes", so that one
// comparison covers the number, the forwarded bytes and how many calls were made, both while the
// source is open and after it is closed.
struct RecordingClient : CallbackClient {
    void notifyHost(int notification, const uint8_t* data, int length) override {
        calls.push_back(std::to_string(notification) + ":" + std::string(reinterpret_cast<const char*>(data), length));
    }
    std::vector<std::string> calls;
};

TEST(CallbackOutputStreamTest, ForwardsBytesUntilClosed) {
    RecordingClient client;
    CallbackStreamSource src(&client);
    CallbackOutputStream out(&src);
    const uint8_t text[] = {'a', 'b', 'c', 'd'};
    // Offset 1 and length 2 pick "bc" out of "abcd"; the write from a null buffer that follows
    // must leave no record.
    out.write(text, 1, 2);
    out.write(nullptr, 0, 2);
    out.flush();
    EXPECT_FALSE(out.isInterruptible());
    out.close();
    EXPECT_FALSE(src.isOpen());
    out.write(text, 0, 4);
    EXPECT_EQ((std::vector<std::string>{"21:bc"}), client.calls);

    CallbackOutputStream noSource;
    noSource.write(text, 0, 4);  // nothing to forward to
    CallbackStreamSource noClient(nullptr);
    CallbackOutputStream orphan(&noClient);
    orphan.write(text, 0, 4);
    EXPECT_EQ(1u, client.calls.size());
}

}  // namespace
