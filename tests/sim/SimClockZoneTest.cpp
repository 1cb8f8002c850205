// The simulated instrument and its client in different time zones, as two
// processes with their own TZ: kvt2sim keeps its time as an instrument whose
// clock zone is its host's, kvt2 sets the clock to its own wall time at
// connect, and the time stamps kvt2 prints are still its true time (plus the
// skew kvt2sim is asked for). The clock read back is what kvt2 set.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "TestAddress.h"
#include "ChildProcess.h"

namespace {

const std::string kSim = std::string(KVT2_BINARY_DIR) + "/kvt2sim";
const std::string kKvt2 = std::string(KVT2_BINARY_DIR) + "/kvt2";
constexpr int kRunLimitMs = 30000;
// What the stamps may be off: the scan's own duration is added to it.
constexpr double kToleranceS = 2.0;

double nowS() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool zoneExists(const std::string& zone) {
    struct stat st;
    return stat(("/usr/share/zoneinfo/" + zone).c_str(), &st) == 0;
}

// A wall-clock reading with its UTC offset, as seconds since 1970 UTC.
double instant(const std::smatch& m, int first, int offsetMinutes) {
    std::tm t{};
    t.tm_year = std::stoi(m[first]) - 1900;
    t.tm_mon = std::stoi(m[first + 1]) - 1;
    t.tm_mday = std::stoi(m[first + 2]);
    t.tm_hour = std::stoi(m[first + 3]);
    t.tm_min = std::stoi(m[first + 4]);
    t.tm_sec = std::stoi(m[first + 5]);
    return static_cast<double>(timegm(&t)) + std::stoi(m[first + 6]) / 1e6 - offsetMinutes * 60.0;
}

struct Stamp {
    double instant;
    std::string offset;  // "+05:30"
};

// The time column of every CSV row kvt2 printed.
std::vector<Stamp> stamps(const std::string& csv) {
    static const std::regex kTime(R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)\.(\d{6})(([+-])(\d\d):(\d\d)),)");
    std::vector<Stamp> out;
    for (std::sregex_iterator i(csv.begin(), csv.end(), kTime), end; i != end; ++i) {
        const std::smatch& m = *i;
        const int minutes = (std::stoi(m[10]) * 60 + std::stoi(m[11])) * (m[9] == "-" ? -1 : 1);
        out.push_back({instant(m, 1, minutes), m[8]});
    }
    return out;
}

// kvt2sim on an address of its own, in the time zone given.
class Instrument {
public:
    Instrument(const std::string& zone, const std::vector<std::string>& extra)
        : sim_(args(extra), false, {"TZ=" + zone}) {}
    bool listening() { return sim_.waitFor("listening", kRunLimitMs); }
    const char* host() const { return addr_.c_str(); }

private:
    std::vector<std::string> args(const std::vector<std::string>& extra) const {
        std::vector<std::string> a{kSim, "--addr", addr_.host(), "--log", "0"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    kvt2test::TestAddress addr_;
    ChildProcess sim_;
};

ProcessRun kvt2(const std::string& zone, const std::vector<std::string>& args) {
    std::vector<std::string> argv{kKvt2};
    argv.insert(argv.end(), args.begin(), args.end());
    return runToEnd(argv, false, kRunLimitMs, {"TZ=" + zone});
}

}  // namespace

TEST(SimClockZoneTest, TheZonesOfTheTestsExist) {
    for (const char* zone : {"UTC", "Asia/Kolkata", "America/St_Johns"})
        EXPECT_TRUE(zoneExists(zone)) << zone << " is missing: install tzdata (scripts/setup)";
}

TEST(SimClockZoneTest, StampsAreTheClientsTrueTimeInEveryPairOfZones) {
    struct {
        const char* what;
        const char* simZone;
        const char* clientZone;
        const char* clientOffset;
        std::vector<std::string> simArgs;
        double skewS;
    } cases[] = {
        {"instrument in UTC, client at +05:30", "UTC", "Asia/Kolkata", "+05:30", {}, 0.0},
        {"instrument at +05:30, client in UTC", "Asia/Kolkata", "UTC", "+00:00", {}, 0.0},
        {"instrument at -03:30 (or -02:30), client at +05:30", "America/St_Johns", "Asia/Kolkata", "+05:30", {}, 0.0},
        {"an instrument an hour ahead", "UTC", "Asia/Kolkata", "+05:30", {"--clock-skew", "3600000"}, 3600.0},
        {"an instrument 90 s behind", "Asia/Kolkata", "UTC", "+00:00", {"--clock-skew", "-90000"}, -90.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Instrument sim(c.simZone, c.simArgs);
        ASSERT_TRUE(sim.listening());
        const double before = nowS();
        const ProcessRun scan = kvt2(c.clientZone, {"scan", sim.host(), "-q", "--freq", "13560000", "--interval-ms",
                                                    "20", "--count", "3", "--format", "csv"});
        const double after = nowS();
        ASSERT_EQ(0, scan.exitCode) << scan.err;
        const std::vector<Stamp> got = stamps(scan.out);
        ASSERT_EQ(3u, got.size()) << scan.out;
        for (const Stamp& s : got) {
            EXPECT_EQ(c.clientOffset, s.offset);
            // seconds from the start and the end of the scan
            EXPECT_GE(s.instant - c.skewS - before, -kToleranceS) << scan.out;
            EXPECT_LE(s.instant - c.skewS - after, kToleranceS) << scan.out;
        }
    }
}

// At connect the library sets the instrument clock to the client's wall time;
// the instrument shows that reading, running on, whatever its own zone.
TEST(SimClockZoneTest, TheClockReadsBackTheClientsWallTime) {
    Instrument sim("UTC", {"--clock-skew", "3600000"});
    ASSERT_TRUE(sim.listening());
    const double before = nowS();
    const ProcessRun info = kvt2("Asia/Kolkata", {"info", sim.host(), "-q"});
    const double after = nowS();
    ASSERT_EQ(0, info.exitCode) << info.err;
    static const std::regex kClock(R"(clock: (\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{6}))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info.out, m, kClock)) << info.out;
    const double shown = instant(m, 1, 5 * 60 + 30);  // a Kolkata wall-clock reading
    EXPECT_GE(shown - before, -kToleranceS) << info.out;
    EXPECT_LE(shown - after, kToleranceS) << info.out;
}
