// The simulated instrument clock: calendar arithmetic and running on from a set value.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "SimClock.h"
#include "velkcomm/VCTime.h"

namespace {

// Takes plain ints and checks nothing, so the cases can also spell impossible values such as month
// 13 or hour 24.
VCT_datetime dt(int y, int mo, int d, int h, int mi, int s, int ms, int us) {
    VCT_datetime t;
    t.year = static_cast<uint16_t>(y);
    t.month = static_cast<uint16_t>(mo);
    t.day = static_cast<uint16_t>(d);
    t.hour = static_cast<uint16_t>(h);
    t.minute = static_cast<uint16_t>(mi);
    t.second = static_cast<uint16_t>(s);
    t.millisecond = static_cast<uint16_t>(ms);
    t.microsecond = static_cast<uint16_t>(us);
    return t;
}

// Compares all eight fields, so a carry that stops halfway or lands in the wrong field is noticed.
bool same(const VCT_datetime& a, const VCT_datetime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second && a.millisecond == b.millisecond && a.microsecond == b.microsecond;
}

}  // namespace

// Most cases start just short of a boundary and add what crosses it: 500 ms plus 500000 us rolls
// over the year, and 456 us plus 544 us makes one more millisecond. The year 2100 is divisible by
// 100 but not by 400, so one day after 28 February is 1 March.
TEST(SimClockTest, CalendarSteps) {
    struct {
        const char* what;
        VCT_datetime from;
        int64_t addMicros;
        VCT_datetime to;
    } cases[] = {
        {"epoch", dt(1970, 1, 1, 0, 0, 0, 0, 0), 0, dt(1970, 1, 1, 0, 0, 0, 0, 0)},
        {"into a leap day", dt(2024, 2, 28, 23, 59, 59, 999, 999), 1, dt(2024, 2, 29, 0, 0, 0, 0, 0)},
        {"out of a leap day", dt(2024, 2, 29, 23, 59, 59, 999, 999), 1, dt(2024, 3, 1, 0, 0, 0, 0, 0)},
        {"no leap day in 2100", dt(2100, 2, 28, 12, 0, 0, 0, 0), 86400000000LL, dt(2100, 3, 1, 12, 0, 0, 0, 0)},
        {"new year", dt(2020, 12, 31, 23, 59, 59, 500, 0), 500000, dt(2021, 1, 1, 0, 0, 0, 0, 0)},
        {"sub-millisecond", dt(2021, 4, 20, 13, 5, 9, 123, 456), 544, dt(2021, 4, 20, 13, 5, 9, 124, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The sum is made in microseconds and converted back, so both directions are checked
        // together; the epoch case adds 0 and tests the bare round trip.
        VCT_datetime got = SimClock::fromMicros(SimClock::toMicros(c.from) + c.addMicros);
        EXPECT_TRUE(same(got, c.to)) << got.year << "-" << got.month << "-" << got.day << " " << got.hour << ":"
                                     << got.minute << ":" << got.second << "." << got.millisecond << "."
                                     << got.microsecond;
    }
}

TEST(SimClockTest, ValidityOfSetValues) {
    EXPECT_TRUE(SimClock::isValid(dt(2021, 4, 20, 13, 5, 9, 123, 456)));
    EXPECT_FALSE(SimClock::isValid(dt(0, 0, 0, 0, 0, 0, 0, 0)));  // never set
    // From here on, each value has exactly one field just past its range, so a rejection can only
    // come from that field.
    EXPECT_FALSE(SimClock::isValid(dt(2021, 13, 1, 0, 0, 0, 0, 0)));
    EXPECT_FALSE(SimClock::isValid(dt(2021, 1, 1, 24, 0, 0, 0, 0)));
    EXPECT_FALSE(SimClock::isValid(dt(2021, 1, 1, 0, 0, 0, 1000, 0)));
    EXPECT_FALSE(SimClock::isValid(dt(2021, 1, 1, 0, 0, 0, 0, 1000)));
}

TEST(SimClockTest, RunsOnFromTheSetValue) {
    SimClock clock;
    VCT_datetime start = dt(2021, 4, 20, 13, 5, 9, 0, 0);
    // Read before set(), so that the real time measured below covers at least the time the clock
    // has been running.
    auto before = std::chrono::steady_clock::now();
    clock.set(start);
    // wait until the clock has visibly moved; bounded
    int64_t elapsed = 0;
    // Ends once the clock shows 20 ms of progress, or after 1000 sleeps if it stands still; the
    // check below then fails instead of the test hanging.
    for (int i = 0; i < 1000 && elapsed < 20000; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        elapsed = SimClock::toMicros(clock.now()) - SimClock::toMicros(start);
    }
    auto real =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before).count();
    EXPECT_GE(elapsed, 20000);
    // The clock must not run ahead of real time; 1000 us are allowed for the difference between
    // the two time sources.
    EXPECT_LE(elapsed, real + 1000);
}

double seconds(const TimeVal& tv) {
    return tv.tv_sec + tv.tv_usec / 1e6;
}

// The host's local time now, as the clock reads it.
VCT_datetime hostLocalNow() {
    VCT_datetime t;
    localDateTimeNow(&t);
    return t;
}

TEST(SimClockTest, StartsAtTheHostTime) {
    SimClock clock;
    // Both readings are local calendar time turned into microseconds the same way, so the zone
    // cancels out of the difference. The limit of 2e6 is two seconds; the check on
    // acquisitionTime() below has the same limit in seconds.
    const int64_t local = SimClock::toMicros(hostLocalNow());
    EXPECT_NEAR(static_cast<double>(SimClock::toMicros(clock.now()) - local), 0.0, 2e6);
    TimeVal host;
    getTimeOfDay(&host);
    EXPECT_NEAR(seconds(clock.acquisitionTime()), seconds(host), 2.0);
}

// Setting the clock changes what it reads, never the time datasets carry.
TEST(SimClockTest, AcquisitionTimeIsTheTrueTimeWhateverTheClockReads) {
    SimClock clock;
    clock.set(dt(2021, 4, 20, 13, 5, 9, 0, 0));
    TimeVal before, after;
    getTimeOfDay(&before);
    const TimeVal taken = clock.acquisitionTime();
    getTimeOfDay(&after);
    // The two host readings enclose the call, so no tolerance is needed.
    EXPECT_GE(seconds(taken), seconds(before));
    EXPECT_LE(seconds(taken), seconds(after));
    // Shows that the set did take effect; otherwise the bounds above would also hold for a clock
    // that ignored it.
    EXPECT_EQ(clock.now().year, 2021);
}

TEST(SimClockTest, SkewMovesTheInstrumentTimeAndTheFirstReading) {
    struct {
        const char* what;
        int64_t skewUs;
    } cases[] = {{"an hour ahead", 3600000000LL}, {"2.5 s behind", -2500000}, {"half a second ahead", 500000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The skew is given in microseconds at construction and nothing calls set(), so the
        // reading below is still the clock's own starting value.
        SimClock clock(c.skewUs);
        TimeVal host;
        getTimeOfDay(&host);
        const TimeVal taken = clock.acquisitionTime();
        // A negative skew has to borrow from the seconds: 200000 us less 2.5 s must come out as
        // 700000 us with three seconds taken off, not as -300000.
        EXPECT_GE(taken.tv_usec, 0);
        EXPECT_LT(taken.tv_usec, 1000000);
        EXPECT_NEAR(seconds(taken) - seconds(host), c.skewUs / 1e6, 0.5);
        // The skew must show in the calendar reading too, measured against the host's local time
        // and here in microseconds, hence the limit of 0.5e6.
        const int64_t reading = SimClock::toMicros(clock.now()) - SimClock::toMicros(hostLocalNow());
        EXPECT_NEAR(static_cast<double>(reading), static_cast<double>(c.skewUs), 0.5e6);
    }
}
