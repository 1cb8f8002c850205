// What a new user of kvt2 runs into, tried with the real kvt2 against the
// real simulator: Ctrl-C during a scan stops it on the instrument, --timeout
// bounds the whole connect, options take frequencies as users write them and
// refuse values outside their range with exit code 2, a reconnecting scan
// reports and plots its gaps as they were, the table shows the reactance in
// plain numbers at 60 and 80 columns, two pulse states need no frequency for
// the unused ones, every help fits 80 columns with an example, and the demo
// prints a short account without the library's diagnostic lines.
#include "SimInstrument.h"
#include "TestAddress.h"
#include "WaitUntil.h"
#include "CsvRows.h"
#include "Elapsed.h"
#include "Kvt2Run.h"
#include "ReadFile.h"
#include "TempDir.h"
#include "TextParts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

using kvt2test::contains;
using kvt2test::csvRows;
using kvt2test::fields;
using kvt2test::lines;
using kvt2test::msSince;
using kvt2test::programCommand;
using kvt2test::readFile;

// Runs a program to its end and returns its exit code, output, error text and duration. Entries of
// env have the form NAME=value. The limit of 30 seconds keeps a program that hangs from holding up
// the whole test run.
ProcessRun runProgram(const std::string& program, const std::string& args, const std::vector<std::string>& env = {},
                      int limitMs = 30000) {
    return runToEnd(programCommand(program, args), false, limitMs, env);
}

ProcessRun kvt2(const std::string& args, const std::vector<std::string>& env = {}) {
    return runProgram("kvt2", args, env);
}

// Seconds since midnight of a CSV time ("2027-01-03T07:01:02.123456+00:00").
double secondsOfDay(const std::string& iso) {
    // Offset 11 skips the date and the 'T'. For the time above this gives 7 * 3600 + 1 * 60 +
    // 2.123456 = 25262.123456; reading stops at the '+'. The string must have at least 11
    // characters. As the date is ignored, differences between two results are meaningful only
    // within one day.
    int h = 0, m = 0;
    double s = 0;
    // NAN makes every later comparison with a bound fail, so a malformed time cannot pass for
    // midnight.
    if (std::sscanf(iso.c_str() + 11, "%2d:%2d:%lf", &h, &m, &s) != 3) return NAN;
    return h * 3600.0 + m * 60.0 + s;
}

// kvt2sim as its own process on a test address, ready once it listens.
class SimProcess {
public:
    SimProcess(const kvt2test::TestAddress& addr, const std::string& extra)
        : process_(programCommand("kvt2sim", "--addr " + addr.host() + " " + extra)) {
        // Waits up to 10 seconds for the line that says the simulator listens. The result is
        // stored because a constructor cannot return one; tests must assert ready() before they
        // connect, or a slow start would look like a failure of kvt2.
        ready_ = process_.waitFor("kvt2sim listening", 10000);
    }
    bool ready() const { return ready_; }
    ChildProcess& process() { return process_; }

private:
    ChildProcess process_;
    bool ready_ = false;
};

// The start (attribute 6) and stop (7) requests of the supervisor class in
// a kvt2sim log at level 2, in order.
std::string supervisorStartsAndStops(const std::string& log) {
    std::string out;
    // Matches only requests the simulator answered with "ok", so a stop that was sent but refused
    // does not count.
    std::regex re("class 3 inst 0 service 3 attr ([67]) -> ok");
    // A default constructed iterator marks the end of the matches. A start adds "start " and a
    // stop adds "stop ", each with a trailing space.
    for (std::sregex_iterator it(log.begin(), log.end(), re), end; it != end; ++it)
        out += (*it)[1].str() == "6" ? "start " : "stop ";
    return out;
}

// Begins with a space because it is appended directly to the host. CSV is chosen so that a data
// row starts with the year, which the tests use to see the first one arrive.
const char* const kScanArgs = " --freq 2M --interval-ms 20 --format csv";

}  // namespace

// --- Ctrl-C ---------------------------------------------------------------

TEST(Kvt2CliCtrlCTest, FirstCtrlCStopsTheScanOnTheInstrumentDisconnectsAndExits130) {
    kvt2test::TestAddress addr;
    SimProcess sim(addr, "--log 2");
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    ChildProcess scan(programCommand("kvt2", "scan " + addr.host() + kScanArgs));
    // A line that begins with 2 is a row with a time stamp, not the header. Waiting for it makes
    // sure the signal reaches a scan that is already running.
    ASSERT_TRUE(scan.waitFor("\n2", 15000)) << scan.err();
    const Clock::time_point sent = Clock::now();
    scan.signal(SIGINT);
    // 130 is 128 plus SIGINT's number 2, the code a shell reports for a program ended by Ctrl-C.
    EXPECT_EQ(130, scan.wait(5000)) << scan.err();
    // stopping and disconnecting take about a second at most
    EXPECT_LT(msSince(sent), 1500) << scan.err();
    EXPECT_TRUE(contains(scan.err(), "(interrupted)")) << scan.err();
    // The simulator writes its log in another process, so the end of the scan does not mean the
    // log is complete. The closing of the link comes after the stop request and tells when the log
    // can be read.
    ASSERT_TRUE(sim.process().waitFor("link closed", 5000, true)) << sim.process().err();
    // the scan's start is followed by a stop: the instrument no longer acquires
    const std::string sequence = supervisorStartsAndStops(sim.process().err());
    ASSERT_GE(sequence.size(), 6u) << sim.process().err();
    // "start stop " has 11 characters, so this looks at the last two requests only. Starts and
    // stops made earlier, while connecting and configuring, do not matter.
    EXPECT_EQ("start stop ", sequence.substr(sequence.size() - 11)) << sequence;
}

TEST(Kvt2CliCtrlCTest, CtrlCAgainstAnInstrumentThatStoppedAnsweringEndsWithinAboutASecond) {
    kvt2test::TestAddress addr;
    // Runs inside the test process, unlike SimProcess, so that a fault can be switched on in the
    // middle of a scan.
    SimInstrument sim;
    sim.start(addr.c_str(), addr.port());
    ChildProcess scan(programCommand("kvt2", "scan " + addr.host() + kScanArgs));
    ASSERT_TRUE(scan.waitFor("\n2", 15000)) << scan.err();
    sim.faults().answerNothing(true);  // the stop request gets no reply
    const Clock::time_point sent = Clock::now();
    scan.signal(SIGINT);
    EXPECT_EQ(130, scan.wait(5000)) << scan.err();
    // The same bound as for an instrument that answers: the wait for the missing reply must itself
    // be limited to about a second.
    EXPECT_LT(msSince(sent), 1500) << scan.err();
    sim.stop();
}

TEST(Kvt2CliCtrlCTest, SecondCtrlCExitsAtOnce) {
    kvt2test::TestAddress addr;
    SimInstrument sim;
    sim.start(addr.c_str(), addr.port());
    ChildProcess scan(programCommand("kvt2", "scan " + addr.host() + kScanArgs));
    ASSERT_TRUE(scan.waitFor("\n2", 15000)) << scan.err();
    // Without replies the orderly stop started by the first signal has to wait, which leaves time
    // for the second signal to arrive during it.
    sim.faults().answerNothing(true);
    scan.signal(SIGINT);
    // two signals sent at once may arrive as one: the second follows the notice
    ASSERT_TRUE(scan.waitFor("Ctrl-C again exits at once", 5000, true)) << scan.err();
    scan.signal(SIGINT);
    const Clock::time_point second = Clock::now();
    EXPECT_EQ(130, scan.wait(5000)) << scan.err();
    // Clearly below the time an orderly stop may take, so passing shows that the second signal cut
    // the waiting short.
    EXPECT_LT(msSince(second), 400) << scan.err();
    sim.stop();
}

// --- --timeout ------------------------------------------------------------

// A listener whose queue is full: the next connection attempt gets no answer.
class FullListener {
public:
    // Takes up the accept queue of a socket that never calls accept(). Linux then ignores further
    // connection requests, so a client sees neither an answer nor a refusal, which a closed port
    // could not imitate.
    explicit FullListener(const kvt2test::TestAddress& addr) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(addr.port()));
        inet_pton(AF_INET, addr.c_str(), &a.sin_addr);
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // A backlog of 0 still leaves room for one finished connection on Linux, so the fillers
        // are needed to use that up.
        listen(listener_, 0);
        // Three attempts are made although one fills the queue; the others remain pending.
        for (int& f : fillers_) {
            // Non-blocking, because connect() on a filler that finds the queue full would
            // otherwise hang the constructor.
            f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        // the fillers' handshakes complete in the kernel: wait until the queue holds them
        kvt2test::waitUntil([&] { return queued() >= 1; }, milliseconds(2000));
    }
    // Closing the fillers before the listener frees the address for the next test.
    ~FullListener() {
        for (int f : fillers_) close(f);
        close(listener_);
    }

private:
    // Counts the fillers whose connection is complete, which is how the constructor knows the
    // queue is occupied.
    int queued() const {
        int n = 0;
        for (int f : fillers_) {
            int error = 0;
            socklen_t len = sizeof error;
            sockaddr_in peer{};
            socklen_t plen = sizeof peer;
            // A connection still in progress also reports no error, so SO_ERROR alone is not
            // enough. getpeername() succeeds only once the socket is connected.
            if (getsockopt(f, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0 &&
                getpeername(f, reinterpret_cast<sockaddr*>(&peer), &plen) == 0)
                ++n;
        }
        return n;
    }

    int listener_ = -1;
    int fillers_[3] = {-1, -1, -1};
};

TEST(Kvt2CliTimeoutTest, TimeoutBoundsTheHandshakeOfAPeerThatNeverAnswers) {
    kvt2test::TestAddress addr;
    // This simulator accepts the TCP connection but stays silent afterwards, so the time has to
    // run out in the handshake and not in connect().
    SimProcess sim(addr, "--log 0 --fault silent");
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    for (int timeoutMs : {500, 1200}) {
        ProcessRun r = kvt2("info " + addr.host() + " --timeout " + std::to_string(timeoutMs));
        EXPECT_EQ(1, r.exitCode) << r.err;
        // The lower bound shows that the whole time was used, with 50 ms of slack for the clock.
        // For a timeout of 500 the run must take at least 450 and less than 2000 ms, which
        // includes starting the process.
        EXPECT_GE(r.ms, timeoutMs - 50) << r.err;
        EXPECT_LT(r.ms, timeoutMs + 1500) << r.err;
        EXPECT_TRUE(contains(r.err, "gave no KVT2 handshake within " + std::to_string(timeoutMs) + " ms")) << r.err;
    }
}

TEST(Kvt2CliTimeoutTest, TimeoutBoundsATcpConnectThatGetsNoAnswer) {
    kvt2test::TestAddress addr;
    FullListener full(addr);
    ProcessRun r = kvt2("info " + addr.host() + " --timeout 500");
    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_GE(r.ms, 450) << r.err;
    EXPECT_LT(r.ms, 2000) << r.err;
    // Naming the option in the message tells the user which setting to raise.
    EXPECT_TRUE(contains(r.err, "within 500 ms (--timeout)")) << r.err;
}

TEST(Kvt2CliTimeoutTest, AnAddressWhereNothingListensEndsWithinTheTimeout) {
    const kvt2test::TestAddress nowhere;
    ProcessRun r = kvt2("info " + nowhere.host() + " --timeout 500");
    EXPECT_EQ(1, r.exitCode) << r.err;
    // There is no lower bound here: an address without a listener normally refuses at once, and
    // the command should then not wait for the timeout.
    EXPECT_LT(r.ms, 2000) << r.err;
    EXPECT_TRUE(contains(r.err, nowhere.host())) << r.err;
}

TEST(Kvt2CliTimeoutTest, TheHelpSaysWhichWaitsTheTimeoutBounds) {
    ProcessRun r = kvt2("info --help");
    EXPECT_TRUE(contains(r.out, "resolving its name")) << r.out;
    EXPECT_TRUE(contains(r.out, "KVT2 handshake")) << r.out;
}

// --- option names, values and exit codes ----------------------------------

TEST(Kvt2CliOptionsTest, FrequenciesAreTakenAsUsersWriteThem) {
    kvt2test::TestAddress addr;
    SimProcess sim(addr, "--log 0");
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    // Each spelling must reach the instrument as the same whole number of Hz: 13.56e6, 13.56M and
    // 13560kHz all give 13560000.
    const struct {
        const char* text;
        const char* hz;
    } cases[] = {
        {"13.56e6", "13560000"},  {"13.56M", "13560000"},   {"13.56MHz", "13560000"},
        {"13560000", "13560000"}, {"13560kHz", "13560000"}, {"400k", "400000"},
    };
    for (const auto& c : cases) {
        ProcessRun r = kvt2("scan " + addr.host() + " -q --count 1 --format csv --freq " + c.text);
        ASSERT_EQ(0, r.exitCode) << c.text << ": " << r.err;
        const auto rows = csvRows(r.out);
        // One fundamental and a count of 1 give exactly one row. The check must stop the test
        // because rows[0] is read next.
        ASSERT_EQ(1u, rows.size()) << c.text << ": " << r.out;
        EXPECT_EQ(c.hz, rows[0].at("frequency_hz")) << c.text;
    }
    // the live plot's configuration takes them too
    kvt2test::TempDir dir;
    ProcessRun plot = kvt2("plot " + addr.host() + " -q --freq 400k --duration 0.5 -o " + dir.file("p.svg"));
    EXPECT_EQ(0, plot.exitCode) << plot.err;
    // The SVG names the frequency it was configured with, so the value went through the whole path
    // and not only through the option parser.
    EXPECT_TRUE(contains(readFile(dir.file("p.svg")), "400 kHz")) << readFile(dir.file("p.svg")).substr(0, 600);
}

TEST(Kvt2CliOptionsTest, FundIsAFundamentalsNumberAndFrequenciesAreFreq) {
    // in scan, --fund with a frequency is refused with the name to use
    ProcessRun scan = kvt2(std::string("scan ") + kvt2test::kDocumentationAddress + " --fund 13560000");
    EXPECT_EQ(2, scan.exitCode) << scan.err;
    EXPECT_TRUE(contains(scan.err, "--freq")) << scan.err;
    // in plot, --fund is the fundamental's number
    ProcessRun plot = kvt2("plot -i /dev/null -o x.svg --fund 13560000");
    EXPECT_EQ(2, plot.exitCode) << plot.err;
    EXPECT_TRUE(contains(plot.err, "from 1 to 3")) << plot.err;
    for (const char* cmd : {"scan", "plot"}) {
        ProcessRun help = kvt2(std::string(cmd) + " --help");
        EXPECT_TRUE(contains(help.out, "--freq HZ")) << cmd << "\n" << help.out;
    }
}

TEST(Kvt2CliOptionsTest, UsageErrorsExit2WithTheAllowedRangeBeforeConnecting) {
    kvt2test::TempDir dir;
    // The file can be read but has a value above the limit of 3. A wrong configuration file counts
    // as a usage error and must be found before the connection too.
    const std::string badFile = dir.write("bad.properties", "StdCfg.Fund.NumberOf=7\n");
    const kvt2test::TestAddress held;  // nothing listens there
    const std::string host = held.host();
    // Several values are far too large for an int or a double, such as 99999999999 and 1e400, so a
    // parser that wraps or saturates would let them through. A lower-case m is not taken as mega,
    // and 13.5600001M is refused because it means 13560000.1 Hz.
    const struct {
        std::string args;
        const char* reason;  // part of the message
    } bad[] = {
        {"", "subcommand"},
        {"bogus", "subcommand"},
        {"info", "host is required"},
        {"scan " + host + " --bogus", "--bogus"},
        {"scan " + host + " --duration 1e20", "from 0 to 1e+08"},
        {"scan " + host + " --duration nan", "from 0 to 1e+08"},
        {"scan " + host + " --duration inf", "from 0 to 1e+08"},
        {"scan " + host + " --duration -1", "from 0 to 1e+08"},
        {"scan " + host + " --count 99999999999999", "from 0 to 1000000000"},
        {"scan " + host + " --count 99999999999999999999999", "from 0 to 1000000000"},
        {"scan " + host + " --count -1", "from 0 to 1000000000"},
        {"scan " + host + " --count 5 --duration 2", "excludes"},
        {"scan " + host + " --interval-ms 1e20", "from 2 to 600000"},
        {"scan " + host + " --interval-ms 1", "from 2 to 600000"},
        {"scan " + host + " --timeout 99999999999", "from 1 to 600000"},
        {"scan " + host + " --handle 99999999999", "from 0 to 3"},
        {"scan " + host + " --harmonics 99999999999", "from 2 to 5"},
        {"scan " + host + " --freq 1G", "300k to 253M"},
        {"scan " + host + " --freq 13.56m", "300k to 253M"},
        {"scan " + host + " --freq 13.5600001M", "whole number of Hz"},
        {"scan " + host + " --z0 1e400", "above 0"},
        {"scan " + host + " --format xml", "--format"},
        {"scan " + host + " --config " + badFile, "NumberOf"},
        {"plot " + host + " -o x.svg --duration 1e20", "from 0.001 to 86400"},
        {"plot " + host + " -o x.svg --imd 99999999999", "from -3 to 3"},
        {"plot -o x.svg", "--input CSV or a host"},
        {"config " + host, "--save FILE or --apply FILE"},
    };
    for (const auto& c : bad) {
        ProcessRun r = kvt2(c.args);
        EXPECT_EQ(2, r.exitCode) << c.args << "\n" << r.err;
        // Searches both streams, since this test is about the reason being given, not about where
        // it is printed.
        EXPECT_TRUE(contains(r.out + r.err, c.reason)) << c.args << ": wanted '" << c.reason << "' in\n" << r.err;
        // The address has no listener, so a late check would cost the user a connection attempt
        // before the real mistake is named.
        EXPECT_FALSE(contains(r.err, "connecting")) << c.args << ": connected before checking\n" << r.err;
    }
    ProcessRun demo = runProgram("kvt2demo", "--seconds 99999999999");
    EXPECT_EQ(2, demo.exitCode) << demo.err;
    EXPECT_TRUE(contains(demo.err, "from 1 to 3600")) << demo.err;
}

TEST(Kvt2CliOptionsTest, ExitCodesAreListedAndKept) {
    ProcessRun help = kvt2("--help");
    EXPECT_EQ(0, help.exitCode);
    // Scripts depend on these numbers, so the help has to list them; the lines below check some of
    // them against real runs.
    for (const char* part : {"0 success", "1 failure", "2 usage", "130 interrupted", "127"})
        EXPECT_TRUE(contains(help.out, part)) << part << "\n" << help.out;
    EXPECT_EQ(0, kvt2("scan --help").exitCode);
    EXPECT_EQ(0, kvt2("--version").exitCode);
    // a failure that is no usage error: nothing listens there
    kvt2test::TestAddress nobody;
    ProcessRun refused = kvt2("info " + nobody.host() + " --timeout 500");
    // The command line is correct here and only the connection fails, so the code must be 1 and
    // not the 2 of a usage error.
    EXPECT_EQ(1, refused.exitCode) << refused.err;
    EXPECT_TRUE(contains(refused.err, "refused")) << refused.err;
}

TEST(Kvt2CliOptionsTest, EveryHelpFits80ColumnsAndEndsWithAnExample) {
    // The empty string stands for the help of kvt2 itself, without a subcommand.
    for (const char* cmd : {"", "info", "scan", "config", "plot", "summary"}) {
        ProcessRun r = kvt2(std::string(cmd) + " --help");
        ASSERT_EQ(0, r.exitCode) << cmd;
        for (const std::string& line : lines(r.out)) EXPECT_LE(line.size(), 80u) << cmd << ": " << line;
        // The example has to be an indented command on the line after its heading, the form that
        // the wrapping leaves alone.
        const size_t example = r.out.find("Example:\n  kvt2 ");
        EXPECT_NE(std::string::npos, example) << cmd << "\n" << r.out;
    }
}

// --- gaps -------------------------------------------------------------------

TEST(Kvt2CliGapTest, AReconnectingScanReportsTheGapInTheDataAndPlotBreaksItsLinesThere) {
    kvt2test::TestAddress addr;
    // Held by pointer so that the simulator can be ended and a new one started on the same address
    // while the scan goes on.
    auto sim = std::make_unique<SimProcess>(addr, "--log 0");
    ASSERT_TRUE(sim->ready());
    ChildProcess scan(programCommand("kvt2", "scan " + addr.host() + kScanArgs + " --reconnect"));
    ASSERT_TRUE(scan.waitFor("\n2", 15000)) << scan.err();
    // Collects enough rows before the outage for the chart to have a real curve on that side.
    ASSERT_TRUE(kvt2test::waitUntil([&] { return lines(scan.out()).size() > 20; })) << scan.err();
    sim.reset();  // the instrument goes away ...
    // Taken after the simulator has ended, so the outage measured from here is never longer than
    // the time it was really away.
    const Clock::time_point gone = Clock::now();
    ASSERT_TRUE(scan.waitFor("lost", 10000, true)) << scan.err();
    // ... for an outage of a chosen length, the thing under test
    std::this_thread::sleep_for(milliseconds(2500));
    sim = std::make_unique<SimProcess>(addr, "--log 0");
    ASSERT_TRUE(sim->ready());
    // Covers the time until the loss was noticed, the 2.5 seconds of sleep and the start of the
    // new simulator.
    const double outage = msSince(gone) / 1000.0;
    ASSERT_TRUE(scan.waitFor("s in the data", 20000, true)) << scan.err();
    // Twenty more lines than at the moment of recovery, so that the second piece of the curve also
    // has several points.
    const size_t rowsWanted = lines(scan.out()).size() + 20;
    ASSERT_TRUE(kvt2test::waitUntil([&] { return lines(scan.out()).size() > rowsWanted; })) << scan.err();
    scan.signal(SIGINT);
    ASSERT_EQ(130, scan.wait(5000)) << scan.err();

    std::smatch m;
    const std::string err = scan.err();
    ASSERT_TRUE(std::regex_search(err, m, std::regex("after a gap of ([0-9.]+) s in the data"))) << err;
    const double reported = std::stod(m[1]);
    // the data stopped before the instrument went and came back after it returned
    EXPECT_GE(reported, outage - 0.1) << err;
    // and the report is the gap in the data as the time stamps show it
    const auto rows = csvRows(scan.out());
    ASSERT_GT(rows.size(), 40u);
    double widest = 0;
    // Looks for the largest step between neighbouring rows. At an interval of 20 ms the steps
    // elsewhere are tiny, so the outage stands out.
    for (size_t i = 1; i < rows.size(); ++i)
        widest = std::max(widest, secondsOfDay(rows[i].at("time")) - secondsOfDay(rows[i - 1].at("time")));
    EXPECT_NEAR(widest, reported, 0.5) << err;

    // the chart of that log draws each curve in two pieces, not across the gap
    kvt2test::TempDir dir;
    // Keeps only lines with as many fields as the header. The scan was ended by a signal, so a
    // partly written row is dropped here instead of making the plot fail.
    std::string csv;
    for (const std::string& line : lines(scan.out()))
        if (fields(line).size() == fields(lines(scan.out())[0]).size()) csv += line + "\n";
    const std::string file = dir.write("gap.csv", csv);
    ProcessRun plot = kvt2("plot -q --input " + file + " -o " + dir.file("gap.svg"));
    ASSERT_EQ(0, plot.exitCode) << plot.err;
    const std::string svg = readFile(dir.file("gap.svg"));
    const size_t series = svg.find("data-series=\"|Z|\"");
    ASSERT_NE(std::string::npos, series);
    // Cuts out the group of the |Z| curve up to its closing tag, so that lines of other curves are
    // not counted.
    const std::string impedance = svg.substr(series, svg.find("</g>", series) - series);
    size_t polylines = 0;
    for (size_t at = impedance.find("<polyline"); at != std::string::npos; at = impedance.find("<polyline", at + 1))
        ++polylines;
    // One polyline before the gap and one after it. A single one would draw a straight line
    // through a time without data.
    EXPECT_EQ(2u, polylines) << impedance.substr(0, 300);
}

// --- table ------------------------------------------------------------------

TEST(Kvt2CliTableTest, TheTableShowsReactanceInPlainNumbersAt60And80Columns) {
    kvt2test::TestAddress addr;
    // a milliwatt generator: its second harmonic carries about a nanowatt
    SimProcess sim(addr, "--log 0 --load 42,8 --power 0.001");
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    // Finds exponents such as 1e-09 or 2.5e+03, which are hard to compare down a column.
    const std::regex exponent("[0-9]e[-+][0-9]");
    // The narrow table must keep the same columns as the wide one, so both widths go through
    // identical checks. COLUMNS tells kvt2 the width, as there is no terminal to ask.
    for (int width : {80, 60}) {
        ProcessRun r = kvt2("scan " + addr.host() + " -q --freq 13.56M --harmonics 2 --count 2",
                            {"COLUMNS=" + std::to_string(width)});
        ASSERT_EQ(0, r.exitCode) << r.err;
        const std::vector<std::string> ls = lines(r.out);
        // The names line plus two rows, fundamental and second harmonic, for each of the two
        // measurements make at least five lines.
        ASSERT_GE(ls.size(), 5u) << r.out;
        for (const std::string& l : ls) {
            EXPECT_LE(l.size(), static_cast<size_t>(width)) << width << ": " << l;
            EXPECT_FALSE(std::regex_search(l, exponent)) << width << ": " << l;
        }
        // the names line has R and X; a row of the fundamental shows X = 8 ohm
        std::istringstream names(ls[0]);
        std::vector<std::string> columns;
        for (std::string n; names >> n;) columns.push_back(n);
        // Finds the column by its name, so the test does not depend on where X stands in the
        // table.
        const auto x = std::find(columns.begin(), columns.end(), "X");
        ASSERT_NE(columns.end(), x) << width << ": " << ls[0];
        EXPECT_NE(columns.end(), std::find(columns.begin(), columns.end(), "R")) << ls[0];
        EXPECT_NE(columns.end(), std::find(columns.begin(), columns.end(), "VSWR")) << ls[0];
        // Without this flag the loop would pass silently if no row matched the prefix of a
        // fundamental.
        bool fundamental = false;
        for (const std::string& l : ls)
            if (l.compare(0, 5, "1 1f ") == 0) {
                std::istringstream cells(l);
                std::vector<std::string> values;
                for (std::string v; cells >> v;) values.push_back(v);
                // The cells are split at white space, so an empty cell or a value containing a
                // space would shift the rest. Equal counts make the index of X valid for this row.
                ASSERT_EQ(columns.size(), values.size()) << l;
                // The simulated load is 42 + 8j ohm, so X must read 8 to within half an ohm, in a
                // form that stod() understands.
                EXPECT_NEAR(8.0, std::stod(values[x - columns.begin()]), 0.5) << l;
                fundamental = true;
            }
        EXPECT_TRUE(fundamental) << r.out;
        // the harmonic's nanowatts read in engineering units, not as 0
        EXPECT_TRUE(std::regex_search(r.out, std::regex("[0-9][munp]( |\n)"))) << r.out;
    }
}

// --- pulsed mode ------------------------------------------------------------

TEST(Kvt2CliPulsedTest, TwoPulseStatesNeedNoFrequencyForTheUnusedOnes) {
    kvt2test::TestAddress addr;
    SimProcess sim(addr, "--log 0");
    ASSERT_TRUE(sim.ready()) << sim.process().err();
    kvt2test::TempDir dir;
    // Declares two states and gives frequencies for S1 and S2 only. S3 and S4 have no line, which
    // is what this test is about.
    const std::string pulsed = dir.write("pulsed.properties",
                                         "StdCfg.Fund.NumberOf=1\n"
                                         "StdCfg.Fund1.Freq=13560000\n"
                                         "StdCfg.Fund1.MeasMode=2\n"
                                         "StdCfg.Fund1.S1.StateFreq=13560000\n"
                                         "StdCfg.Fund1.S2.StateFreq=13560000\n"
                                         "StdCfg.States.NumberOf=2\n"
                                         "StdCfg.States.PulsePeriod=1000\n"
                                         "StdCfg.States1.TrkStateDelay=10\n"
                                         "StdCfg.States1.TrkStateDur=200\n"
                                         "StdCfg.States2.TrkStateDelay=300\n"
                                         "StdCfg.States2.TrkStateDur=200\n");
    ProcessRun scan = kvt2("scan " + addr.host() + " -q --count 2 --format csv --config " + pulsed);
    ASSERT_EQ(0, scan.exitCode) << scan.err;
    std::set<std::string> states;
    for (const auto& row : csvRows(scan.out)) states.insert(row.at("state"));
    // A set ignores how often a state occurs: both used states must appear, and rows for 3 or 4
    // must not.
    EXPECT_EQ((std::set<std::string>{"1", "2"}), states) << scan.out;

    ProcessRun apply = kvt2("config " + addr.host() + " -q --apply " + pulsed);
    ASSERT_EQ(0, apply.exitCode) << apply.err;
    // A second process reads the configuration back, so the text comes from the instrument and not
    // from anything the apply command remembered.
    ProcessRun save = kvt2("config " + addr.host() + " -q --save " + dir.file("back.properties"));
    ASSERT_EQ(0, save.exitCode) << save.err;
    const std::string back = readFile(dir.file("back.properties"));
    EXPECT_TRUE(contains(back, "StdCfg.Fund1.MeasMode=2")) << back;
    // The file had no line for S3, yet it comes back as 13560000, the frequency of the
    // fundamental: the unused states were filled in so that the configuration is accepted.
    EXPECT_TRUE(contains(back, "StdCfg.Fund1.S3.StateFreq=13560000")) << back;
}

// --- demo -------------------------------------------------------------------

TEST(Kvt2CliDemoTest, TheDemoPrintsAShortAccountWithoutDiagnosticLines) {
    kvt2test::TestAddress addr;
    ProcessRun demo = runProgram("kvt2demo", "--addr " + addr.host() + " --seconds 1", {"VELKKVT2_DIAGNOSTICS="});
    ASSERT_EQ(0, demo.exitCode) << demo.out << demo.err;
    // Diagnostic lines are unwelcome on either stream, so both are searched together.
    const std::string all = demo.out + demo.err;
    for (const char* diagnostic : {"issueCmd", "Stopped gracefully", "starting TCPIP", "sample rate"})
        EXPECT_FALSE(contains(all, diagnostic)) << diagnostic << "\n" << all;
    const std::vector<std::string> ls = lines(demo.out);
    // A short account means at most 25 lines of 80 columns, about one terminal screen.
    EXPECT_LE(ls.size(), 25u) << demo.out;
    for (const std::string& l : ls) EXPECT_LE(l.size(), 80u) << l;
    for (const char* step : {"connected", "configured", "scanned", "disconnected"})
        EXPECT_TRUE(contains(demo.out, step)) << step << "\n" << demo.out;

    // -v asks for them, on standard error
    ProcessRun verbose = runProgram("kvt2demo", "--addr " + addr.host() + " --seconds 1 -v", {"VELKKVT2_DIAGNOSTICS="});
    ASSERT_EQ(0, verbose.exitCode) << verbose.err;
    // The variable is passed in the same way as in the first run, so the extra lines come from -v
    // alone. They must stay out of standard output, which then still holds only the account.
    EXPECT_TRUE(contains(verbose.err, "starting TCPIP")) << verbose.err;
    EXPECT_FALSE(contains(verbose.out, "starting TCPIP")) << verbose.out;
}
