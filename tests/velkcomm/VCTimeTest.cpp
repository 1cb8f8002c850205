#include "velkcomm/VCTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace {

// The conversions work in local time; the tests fix the zone so that the
// expected digits do not depend on the machine.
class VCTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        _putenv_s("TZ", "UTC");
        _tzset();
#else
        setenv("TZ", "UTC", 1);
        tzset();
#endif
    }
};

TEST_F(VCTimeTest, TimestampSplitsIntoClockRecord) {
    const VCT_timestamp ts = {20210420, 130509, 123456};
    VCT_datetime t = {};
    timestampToDateTime(&ts, &t);
    EXPECT_EQ(2021, t.year);
    EXPECT_EQ(4, t.month);
    EXPECT_EQ(20, t.day);
    EXPECT_EQ(13, t.hour);
    EXPECT_EQ(5, t.minute);
    EXPECT_EQ(9, t.second);
    EXPECT_EQ(123, t.millisecond);
    EXPECT_EQ(456, t.microsecond);
}

TEST_F(VCTimeTest, TimeValToTimestampAndBack) {
    // 2021-04-20 13:05:09 UTC.
    const TimeVal tv = {1618923909, 123456};
    VCT_timestamp ts = {};
    ASSERT_TRUE(timeValToTimestamp(&tv, &ts));
    EXPECT_EQ(20210420u, ts.date);
    EXPECT_EQ(130509u, ts.time);
    EXPECT_EQ(123456u, ts.microseconds);

    TimeVal back = {-1, -1};
    ASSERT_TRUE(timestampToTimeVal(&ts, &back));
    EXPECT_EQ(tv.tv_sec, back.tv_sec);
    EXPECT_EQ(tv.tv_usec, back.tv_usec);
}

TEST_F(VCTimeTest, MidnightAndYearEnd) {
    const TimeVal tv = {1640995199, 999999};  // 2021-12-31 23:59:59
    VCT_timestamp ts = {};
    ASSERT_TRUE(timeValToTimestamp(&tv, &ts));
    EXPECT_EQ(20211231u, ts.date);
    EXPECT_EQ(235959u, ts.time);
    const TimeVal next = {1640995200, 0};
    ASSERT_TRUE(timeValToTimestamp(&next, &ts));
    EXPECT_EQ(20220101u, ts.date);
    EXPECT_EQ(0u, ts.time);
}

TEST_F(VCTimeTest, NullArgumentsFail) {
    VCT_timestamp ts = {1, 2, 3};
    EXPECT_FALSE(timeValToTimestamp(nullptr, &ts));
    EXPECT_EQ(0u, ts.date);
    EXPECT_FALSE(timeValToTimestamp(nullptr, nullptr));
    TimeVal tv = {5, 6};
    EXPECT_FALSE(timestampToTimeVal(nullptr, &tv));
    EXPECT_EQ(0, tv.tv_sec);
    EXPECT_EQ(0, tv.tv_usec);
    EXPECT_FALSE(localDateTimeNow(nullptr));
}

TEST_F(VCTimeTest, LocalNowAgreesWithTheClock) {
    // The window is read from the same precise clock the library reads:
    // time() may lag it by a tick and end the window a second early.
    auto seconds = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const long long before = seconds();
    VCT_datetime now = {};
    ASSERT_TRUE(localDateTimeNow(&now));
    const long long after = seconds();

    // Rebuild calendar seconds from the record and check they lie in the window.
    VCT_timestamp ts = {static_cast<uint32_t>(now.year * 10000 + now.month * 100 + now.day),
                        static_cast<uint32_t>(now.hour * 10000 + now.minute * 100 + now.second),
                        static_cast<uint32_t>(now.millisecond * 1000 + now.microsecond)};
    TimeVal tv = {};
    ASSERT_TRUE(timestampToTimeVal(&ts, &tv));
    EXPECT_GE(tv.tv_sec, before);
    EXPECT_LE(tv.tv_sec, after);
    EXPECT_LE(now.millisecond, 999);
    EXPECT_LE(now.microsecond, 999);
}

}  // namespace
