// Exception messages, truncation, location records and the class tree.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/Exc.h"
#include "platform/IOExc.h"

namespace {

// Counts live DebugInfo subclasses so a test can see the constructor delete it.
int g_liveInfos = 0;
// The count rises in the constructor and falls in the destructor. The base destructor is virtual,
// as the override shows, so a delete through a DebugInfo pointer is counted too.
struct CountedInfo : DebugInfo {
    CountedInfo(const char* f, int l) : DebugInfo(f, l) { ++g_liveInfos; }
    ~CountedInfo() override { --g_liveInfos; }
};

TEST(ExcTest, MessagesAreStoredAndCutAt255Characters) {
    // 300 lies past the limit, so the last 45 characters must go; the 255-character case sits
    // exactly on it and must lose nothing.
    const std::string longText(300, 'x');
    struct Case {
        const char* what;
        Exc exc;
        std::string expected;
    } cases[] = {
        {"default is empty", Exc(), ""},
        {"null text is empty", Exc(static_cast<const char*>(nullptr)), ""},
        {"plain text", Exc("abc"), "abc"},
        {"300 characters keep 255", Exc(longText.c_str()), std::string(255, 'x')},
        {"exactly 255 kept whole", Exc(std::string(255, 'y').c_str()), std::string(255, 'y')},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.expected, c.exc.getMessage()) << c.what;
    }

    Exc e("first");
    // setMessage() replaces the earlier text under the same limit as the constructor, and null
    // clears it.
    e.setMessage(longText.c_str());
    EXPECT_EQ(255u, std::strlen(e.getMessage()));
    e.setMessage(nullptr);
    EXPECT_STREQ("", e.getMessage());
}

TEST(ExcTest, FormattedMessagesOfTheTree) {
    struct Case {
        const char* what;
        // The exceptions in the table are temporaries. Holding a std::string keeps the text after
        // they are gone, when a pointer from getMessage() need no longer be valid.
        std::string message;
        std::string expected;
    } cases[] = {
        {"socket, null context", SocketIOExc(nullptr, 10061, nullptr).getMessage(), " (WSA code=10061)"},
        {"socket, context", SocketIOExc("connect()", 10060, nullptr).getMessage(), "connect() (WSA code=10060)"},
        {"socket, text", SocketIOExc("ping failed", nullptr).getMessage(), "ping failed"},
        {"accept", ServerAcceptSocketIOExc(10004).getMessage(), " (WSA code=10004)"},
        {"serial", SerialPortIOExc("::SetCommState()", 87, nullptr).getMessage(), "::SetCommState() (err code=87)"},
        {"serial param", InvalidParamSerialPortIOExc("BaudRate").getMessage(), "BaudRate"},
        {"serial break", BreakSerialPortIOExc().getMessage(), "Comm Break"},
        {"closed", IOStreamClosedExc().getMessage(), "I/O stream closed."},
        {"already open", IOStreamAlreadyOpenExc().getMessage(), "I/O stream already open."},
        {"empty filename", InvalidFilenameIOExc("").getMessage(), "Empty filename"},
        {"null filename", InvalidFilenameIOExc(nullptr).getMessage(), "Empty filename"},
        {"filename", InvalidFilenameIOExc("a.prop").getMessage(), "a.prop"},
        {"index", IndexOutOfBoundsExc(7, 4).getMessage(), "requested index=7; list capacity=4"},
        {"buffer", InsufficientBufferExc(8, 16).getMessage(), "dest buf sz=8; src buf size=16"},
        {"unknown host null", UnknownHostExc(nullptr).getMessage(), ""},
        {"unknown host", UnknownHostExc("kvt2-a").getMessage(), "kvt2-a"},
        {"prop", PropNotFoundExc("StdCfg.Rate").getMessage(), "StdCfg.Rate"},
        {"fifo over", FIFOOverIOExc(4096, 12).getMessage(), ""},
        {"memory", InsufficientSystemMemoryExc().getMessage(), ""},
        {"lock", CriticalSectionExc().getMessage(), ""},
        {"timeout", TimeoutIOExc("read timed out").getMessage(), "read timed out"},
        {"dll", DLLModExc("Invalid DLL module name!").getMessage(), "Invalid DLL module name!"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.expected, c.message) << c.what;
    }
}

TEST(ExcTest, LongContextsAreCutNotOverrun) {
    std::string ctx(400, 'c');
    // The context alone fills the message: 255 of its 400 letters stay, and the " (WSA
    // code=10054)" part no longer fits.
    SocketIOExc s(ctx.c_str(), 10054, nullptr);
    EXPECT_EQ(255u, std::strlen(s.getMessage()));
    EXPECT_EQ(std::string(255, 'c'), s.getMessage());
    // The symbol has a shorter limit of its own: of 150 characters, 99 come back.
    DLLModExc d("t", std::string(150, 's').c_str());
    EXPECT_EQ(std::string(99, 's'), d.getSymbol());
}

TEST(ExcTest, ErrnoTexts) {
    char expected[128];
    errnoText(ENOENT, expected, sizeof expected);
    // strerror() serves as the reference, so the test does not depend on the wording of one C
    // library.
    EXPECT_STREQ(std::strerror(ENOENT), expected);
    EXPECT_STREQ(expected, IOExc(ENOENT).getMessage());
    EXPECT_STREQ(expected, STDCExc(ENOENT).getMessage());

    // The failing call follows the errno text directly.
    STDCExc withContext("_beginthreadex()", EAGAIN);
    std::string want = std::string(std::strerror(EAGAIN)) + "failed. errno message: _beginthreadex()";
    EXPECT_EQ(want, withContext.getMessage());

    // A code without a known text still gives a message that names the number.
    EXPECT_STREQ("Unknown error std error string for code 987654", STDCExc(987654).getMessage());

    char small[8];
    // Eight bytes hold 7 characters and the terminator. The check relies on the ENOENT text having
    // at least 7 characters.
    errnoText(ENOENT, small, sizeof small);
    EXPECT_EQ(7u, std::strlen(small));
}

TEST(ExcTest, DebugInfoIsCopiedAndTheHeapRecordDeleted) {
    {
        // The exception copies the record's text and deletes the record, so a caller hands over a
        // heap object and must not use or delete it afterwards.
        Exc e("msg", new CountedInfo("a", 12));
        EXPECT_EQ(0, g_liveInfos) << "constructor must delete the record it was given";
        EXPECT_STREQ("File: a at line 12", e.getDebugInfo().getText());
        // The copy has to bring along both texts, the message and the location.
        Exc copy(e);
        EXPECT_STREQ("File: a at line 12", copy.getDebugInfo().getText());
        EXPECT_STREQ("msg", copy.getMessage());
    }
    // A derived class treats the record it is given in the same way.
    IOStreamClosedExc closed(new CountedInfo("src/x.cpp", 7));
    EXPECT_EQ(0, g_liveInfos);
    EXPECT_STREQ("File: src/x.cpp at line 7", closed.getDebugInfo().getText());
    // Without a record the location text is empty, not null.
    EXPECT_STREQ("", Exc("x").getDebugInfo().getText());

    DebugInfo info("f", 1);
    // Self-assignment must leave the text intact; clearing the target before copying would lose
    // it.
    info.assign(info);
    EXPECT_STREQ("File: f at line 1", info.getText());
}

TEST(ExcTest, DetailIsAlwaysEmpty) {
    // Neither a message, nor a code without context, puts anything into the detail text.
    Exc e("text");
    EXPECT_STREQ("", e.getDetail());
    EXPECT_STREQ("", SocketIOExc(nullptr, 1, nullptr).getDetail());
}

TEST(ExcTest, FifoOverflowCarriesItsNumbersThroughCopies) {
    FIFOOverIOExc e(4096, 12);
    // This class has an empty message, so the two getters are how a handler learns the numbers. An
    // exception may be copied on its way to the handler, and they must survive that.
    FIFOOverIOExc copy(e);
    EXPECT_EQ(4096, copy.getCapacity());
    EXPECT_EQ(12, copy.getLost());
}

// Tells whether a handler for const Catch& accepts a thrown Throw. Callers name only Catch; Throw
// is deduced from the argument, so the object is thrown under its own class and not under a base.
template <typename Catch, typename Throw>
bool caughtAs(Throw exc) {
    // The catch-all handler turns a type that does not match into false; without it the exception
    // would leave the function and fail the test.
    try {
        throw exc;
    } catch (const Catch&) {
        return true;
    } catch (...) {
        return false;
    }
}

TEST(ExcTest, CatchingABaseCatchesItsChildren) {
    EXPECT_TRUE((caughtAs<IOExc>(IOStreamClosedExc())));
    EXPECT_TRUE((caughtAs<IOExc>(SocketIOExc("x", nullptr))));
    EXPECT_TRUE((caughtAs<IOExc>(ServerAcceptSocketIOExc(1))));
    EXPECT_TRUE((caughtAs<IOExc>(SerialPortIOExc("x", nullptr))));
    EXPECT_TRUE((caughtAs<IOExc>(BreakSerialPortIOExc())));
    EXPECT_TRUE((caughtAs<IOExc>(InvalidParamSerialPortIOExc("p"))));
    EXPECT_TRUE((caughtAs<IOExc>(FIFOOverIOExc(1, 1))));
    EXPECT_TRUE((caughtAs<IOExc>(TimeoutIOExc("t"))));
    EXPECT_TRUE((caughtAs<SocketIOExc>(ServerAcceptSocketIOExc(1))));
    EXPECT_TRUE((caughtAs<DLLModExc>(DLLModSymExc("s"))));
    EXPECT_TRUE((caughtAs<Exc>(PropNotFoundExc("k"))));
    EXPECT_TRUE((caughtAs<Exc>(STDCExc(1))));
    EXPECT_TRUE((caughtAs<Exc>(UnknownHostExc("h"))));
    EXPECT_TRUE((caughtAs<Exc>(EOFIOExc("e"))));
    // The refusals matter as much as the matches: a missing property is not an I/O error, and a
    // serial port error is not a socket error, although both classes share a base further up.
    EXPECT_FALSE((caughtAs<IOExc>(PropNotFoundExc("k"))));
    EXPECT_FALSE((caughtAs<SocketIOExc>(SerialPortIOExc("x", nullptr))));
}

}  // namespace
