// The kvt2 program as a user runs it: help on every command, argument
// errors named with their reason, connection failures told apart, and the
// commands against a simulated instrument, including the instrument going
// away, refusing a configuration, another client changing it, and Ctrl-C.
// Every kvt2 run is a child process with a time limit, killed from its
// scope guard; files go to a temporary folder that the test removes; every
// simulator listens on a test address of its own.
#include "MeasurementWriter.h"
#include "SimInstrument.h"
#include "CsvRows.h"
#include "Kvt2Run.h"
#include "ReadFile.h"
#include "TempDir.h"
#include "TestSim.h"
#include "TextParts.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using kvt2test::contains;
using kvt2test::fields;
using kvt2test::kvt2Command;
using kvt2test::readFile;
using kvt2test::runKvt2;
using kvt2test::TempDir;

// "key=value" lines of a property file.
std::string property(const std::string& text, const std::string& key) {
    // The comparison takes in the '=' after the key, so a key that is merely the beginning of a
    // longer one does not match. With several lines for one key the first wins.
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    // A missing key yields a marker that holds the key's name, so a comparison with an expected
    // value fails and shows which key was absent.
    return "<missing " + key + ">";
}

// The scan's CSV in what a program printed: the header line and the lines
// with its number of fields. Whether anything else reaches standard output
// is the business of NoLibraryDiagnosticLinesInTheOutput.
std::string csvPart(const std::string& out) {
    std::istringstream lines(out);
    std::string line;
    // The empty loop body skips whatever was printed ahead of the header. It stops at the header
    // or at the end of the text, and the check below tells the two apart: no header gives an empty
    // string, not a partial CSV.
    while (std::getline(lines, line) && line != MeasurementWriter::csvHeader()) {}
    if (line != MeasurementWriter::csvHeader()) return "";
    const size_t columns = fields(line).size();
    std::string csv = line + "\n";
    // Status text mixed in with the rows is dropped by its field count alone, so the result can be
    // written to a file and given back to kvt2 as a scan CSV.
    while (std::getline(lines, line))
        if (fields(line).size() == columns) csv += line + "\n";
    return csv;
}

// CSV rows of a scan, each a map from the header's column names to fields.
std::vector<std::map<std::string, std::string>> csvRows(const std::string& out) {
    // The namespace must be spelled out: the plain name would find this function itself and call
    // it without end.
    return kvt2test::csvRows(csvPart(out));
}

}  // namespace

TEST(Kvt2CliTest, HelpOnEveryCommandListsOptionsWithDefaultsAndUnits) {
    // The empty name stands for the program called without a subcommand, so the top-level help is
    // checked along with that of the commands.
    for (const char* cmd : {"", "info", "scan", "config", "plot", "summary"}) {
        ProcessRun r = runKvt2(std::string(cmd) + " --help", true);
        EXPECT_EQ(0, r.exitCode) << cmd;
        EXPECT_TRUE(contains(r.out, "Usage")) << cmd << ": " << r.out;
    }
    ProcessRun scan = runKvt2("scan --help", true);
    for (const char* part : {"--interval-ms", "in ms", "--timeout", "2000", "--harmonics", "multiples of the",
                             "--count", "datasets", "--reconnect", "table"})
        EXPECT_TRUE(contains(scan.out, part)) << part << "\n" << scan.out;
    // the help says why forward and reflected power are often missing
    for (const char* cmd : {"scan", "plot"}) {
        ProcessRun r = runKvt2(std::string(cmd) + " --help", true);
        EXPECT_TRUE(contains(r.out, "25 to 100 ohm within -20 to 20 degrees")) << cmd << "\n" << r.out;
    }
    // library details stay out of the common options
    const size_t advanced = scan.out.find("Advanced");
    // Fatal, because the position is the reference for the comparison that follows.
    ASSERT_NE(std::string::npos, advanced) << scan.out;
    // The first mention of --handle has to lie behind the heading, so listing the option among the
    // common ones as well would fail here.
    EXPECT_GT(scan.out.find("--handle"), advanced) << scan.out;

    ProcessRun version = runKvt2("--version", true);
    EXPECT_EQ(0, version.exitCode);
    // Position 0 means that the output begins with the program's name, with nothing printed before
    // it.
    EXPECT_EQ(0u, version.out.find("kvt2 ")) << version.out;
}

TEST(Kvt2CliTest, ArgumentErrorsNameTheirReasonBeforeConnecting) {
    // Never contacted: the errors come first (and nothing listens there).
    const kvt2test::TestAddress held;
    const std::string nowhere = held.host();
    TempDir dir;
    // The first line is a valid setting, so the error can only come from the second one, whose key
    // the message has to name.
    const std::string unknownKey = dir.write("unknown.properties", "StdCfg.Fund.NumberOf=1\nStdCfg.Bogus=3\n");
    const std::string badValue = dir.write("bad.properties", "StdCfg.Fund.NumberOf=7\n");
    // The message for this file is expected to give the file's name, since a line without '=' has
    // no key that could be named.
    const std::string broken = dir.write("broken.properties", "# a comment\nno equals sign here\n");
    // Each entry pairs a command line with a fragment of the message it must cause. Fragments are
    // kept short where the wording around them does not matter. Limits are tried just outside
    // their range, such as --harmonics 1 and 6 against 2 to 5. A new option check belongs here as
    // one more line.
    const struct {
        std::string args;
        const char* reason;  // part of the message
    } bad[] = {
        {"", "subcommand"},
        {"bogus", "subcommand"},
        {"info", "host is required"},
        {"scan " + nowhere + " --format xml", "--format"},
        {"scan " + nowhere + " --handle 4", "from 0 to 3"},
        {"scan " + nowhere + " --count 5 --duration 2", "excludes"},
        {"scan " + nowhere + " --harmonics 1", "from 2 to 5"},
        {"scan " + nowhere + " --harmonics 6", "from 2 to 5"},
        {"scan " + nowhere + " --interval-ms 1", "from 2 to 600000"},
        {"scan " + nowhere + " --rate 700000", "from 2 to 600000"},
        {"scan " + nowhere + " --freq 1M 2M 3M 4M", "--freq"},
        {"scan " + nowhere + " --timeout 0", "from 1 to 600000"},
        {"scan " + nowhere + " --config /nonexistent/file", "/nonexistent/file"},
        // property files are checked before connecting: no "refused" from the address
        {"scan " + nowhere + " --config " + badValue, "NumberOf"},
        {"config " + nowhere + " --apply " + unknownKey, "Bogus"},
        {"config " + nowhere + " --apply " + broken, "broken.properties"},
        {"plot", "--output"},
        {"plot -o x.svg", "--input CSV or a host"},
        {"config " + nowhere, "--save FILE or --apply FILE"},
        {"scan " + nowhere + " --z0 0", "reference impedance must be a number of ohms above 0"},
        {"scan " + nowhere + " --z0 -50", "reference impedance must be a number of ohms above 0"},
        {"scan " + nowhere + " --z0 inf", "reference impedance must be a number of ohms above 0"},
        {"scan " + nowhere + " --z0 50x", "reference impedance must be a number of ohms above 0"},
        {"plot " + nowhere + " -o x.svg --z0 75", "requires --smith"},
        {"plot " + nowhere + " -o x.svg --smith --harmonic 2", "excludes"},
        {"summary", "file is required"},
        {"summary /nonexistent/scan.csv", "/nonexistent/scan.csv"},
        {"summary " + broken, "not a scan CSV"},
    };
    for (const auto& c : bad) {
        // Called with true, runKvt2 leaves the error messages in out, which is where the checks
        // below look for them. The tests that tell the two streams apart leave it out or pass
        // false and read err.
        ProcessRun r = runKvt2(c.args, true);
        EXPECT_NE(0, r.exitCode) << c.args << ": " << r.out;
        EXPECT_TRUE(contains(r.out, c.reason)) << c.args << ": wanted '" << c.reason << "' in\n" << r.out;
        // The program announces a connection attempt with this text, so its absence shows that the
        // arguments were rejected first.
        EXPECT_FALSE(contains(r.out, "connecting to")) << c.args << ": connected before checking\n" << r.out;
    }
}

// A listener whose queue is full: the next connection attempt gets no answer.
class FullListener {
public:
    // Binds the port kvt2 connects to when it is given a host alone, then uses up the queue. The
    // object has to outlive the kvt2 run that is meant to hang, because its destructor frees the
    // address again.
    explicit FullListener(const char* address) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(10050);
        inet_pton(AF_INET, address, &a.sin_addr);
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // Nothing here ever calls accept, so the queue never drains. With a backlog of 0 Linux
        // still keeps one completed connection and drops further attempts silently, which the
        // client sees as silence and not as a refusal.
        listen(listener_, 0);
        for (int& f : fillers_) {
            // Non-blocking, because the connects after the first find the queue full. A blocking
            // connect would hold up the constructor while it retried.
            f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        // The first filler takes the queue's one place once its connect completes.
        pollfd connected{fillers_[0], POLLOUT, 0};
        // A socket becomes writable when its connect completes. Without this wait of at most 10 s,
        // the kvt2 run could take the free place itself and get connected, and the test would see
        // a different error.
        poll(&connected, 1, 10000);
    }
    ~FullListener() {
        for (int f : fillers_) close(f);
        close(listener_);
    }

private:
    // Until a socket has been opened a descriptor is -1, on which close merely fails.
    int listener_ = -1;
    int fillers_[3] = {-1, -1, -1};
};

TEST(Kvt2CliTest, ConnectFailuresSayWhichOne) {
    // nothing listens on this test's address
    kvt2test::TestAddress idle;
    // On an address without a listener the system answers at once with a refusal, so the short
    // time-out is not what ends this run.
    ProcessRun refused = runKvt2("info " + idle.host() + " --timeout 300", true);
    EXPECT_NE(0, refused.exitCode);
    EXPECT_TRUE(contains(refused.out, idle.endpoint() + " refused")) << refused.out;

    // The top-level domain .invalid is reserved and never resolves, so the result does not depend
    // on the network the test runs in.
    ProcessRun unknown = runKvt2("info no-such-instrument.invalid --timeout 300", true);
    EXPECT_NE(0, unknown.exitCode);
    EXPECT_TRUE(contains(unknown.out, "cannot resolve host name 'no-such-instrument.invalid'")) << unknown.out;

    kvt2test::TestAddress busy;
    FullListener full(busy.c_str());
    // The time-out of 400 ms comes back in the expected message, so the two must be changed
    // together. The last argument limits the child process itself to 10 s, far more than a run
    // that honours its time-out needs.
    ProcessRun silent = runKvt2("info " + busy.host() + " --timeout 400", true, 10000);
    EXPECT_NE(0, silent.exitCode);
    EXPECT_TRUE(contains(silent.out, "no answer from " + busy.endpoint() + " within 400 ms")) << silent.out;
}

TEST(Kvt2CliTest, HandshakeRefusedOrUnansweredIsNotAKvt2) {
    {
        kvt2test::TestSim sim;
        sim->faults().refuseIdentity(true);
        // The time-out has to stay well above the second that the library takes to report the
        // refusal. Otherwise the run would end with the time-out message that the second half of
        // this test expects.
        ProcessRun r = runKvt2(std::string("info ") + sim.host() + " --timeout 3000",
                               true);  // the library reports a refusal after about 1 s
        EXPECT_NE(0, r.exitCode);
        EXPECT_TRUE(contains(r.out, "refused the KVT2 handshake")) << r.out;
    }
    {
        kvt2test::TestSim sim;
        // Here the connection is accepted but the handshake gets no reply, so the program's own
        // time-out has to end the run and appear in the message as 500 ms.
        sim->faults().answerNothing(true);
        ProcessRun r = runKvt2(std::string("info ") + sim.host() + " --timeout 500", true, 20000);
        EXPECT_NE(0, r.exitCode);
        EXPECT_TRUE(contains(r.out, "gave no KVT2 handshake within 500 ms")) << r.out;
    }
}

// Google Test builds a new fixture object for each test, so every test starts with its own
// simulator and temporary folder, and settings or faults left by one test do not reach the next.
class Kvt2CliSimTest : public ::testing::Test {
protected:
    // Reads the instrument's configuration the way a user would, through a kvt2 run of its own
    // that saves it to a file. Calls with the same name overwrite that file, but the returned text
    // is a copy, so an earlier result can be compared with a later one.
    std::string saved(const char* name = "saved.properties") {
        const std::string path = dir_.file(name);
        ProcessRun r = runKvt2("config " + host_ + " -q --save " + path);
        // Not fatal, because the ASSERT macros return without a value and so cannot be used in a
        // function that returns a string.
        EXPECT_EQ(0, r.exitCode) << r.err;
        return readFile(path);
    }
    kvt2test::TestSim sim_;
    // Members are initialised in the order of their declaration, so sim_ must stay above host_,
    // which asks it for its address.
    const std::string host_ = sim_.host();
    TempDir dir_;
};

TEST_F(Kvt2CliSimTest, InfoScanConfigAndPlot) {
    ProcessRun info = runKvt2("info " + host_ + " -q");
    ASSERT_EQ(0, info.exitCode) << info.err;
    EXPECT_TRUE(contains(info.out, "revision: "));
    EXPECT_TRUE(contains(info.out, "component 3: "));
    EXPECT_TRUE(contains(info.out, "StdCfg.Fund.NumberOf="));

    EXPECT_TRUE(contains(saved(), "Attn.Voltage="));

    const std::string cfg = dir_.write("apply.properties",
                                       "StdCfg.Fund.NumberOf=1\nStdCfg.Fund1.Freq=13560000\n"
                                       "Attn.IsAuto=false\nAttn.Voltage=12\n");
    // The file is applied in one run and read back by another, so the values checked below come
    // from the instrument and not from anything the first process remembered.
    ProcessRun apply = runKvt2("config " + host_ + " -q --apply " + cfg);
    ASSERT_EQ(0, apply.exitCode) << apply.err;
    const std::string back = saved();
    EXPECT_EQ("1", property(back, "StdCfg.Fund.NumberOf")) << back;
    EXPECT_EQ("13560000", property(back, "StdCfg.Fund1.Freq")) << back;
    EXPECT_EQ("12", property(back, "Attn.Voltage")) << back;

    ProcessRun csv =
        runKvt2("scan " + host_ + " -q --freq 13560000 --harmonics 2 --interval-ms 20 --count 6 --format csv");
    ASSERT_EQ(0, csv.exitCode) << csv.err;
    EXPECT_TRUE(contains(csv.out, std::string(MeasurementWriter::csvHeader()) + "\n")) << csv.out;
    const auto rows = csvRows(csv.out);
    // Rows of one dataset share their time stamp, so the set holds one entry per dataset: 12 rows
    // shrink to 6 stamps.
    std::set<std::string> stamps;
    for (const auto& row : rows) stamps.insert(row.at("time"));
    // --count counts datasets: six time stamps, each with the fundamental and 2f
    EXPECT_EQ(6u, stamps.size()) << csv.out;
    EXPECT_EQ(12u, rows.size()) << csv.out;

    // Uses the output of the scan above as input for the plot, which shows that plot can read what
    // scan writes.
    const std::string csvFile = dir_.write("scan.csv", csvPart(csv.out));
    const std::string svgFile = dir_.file("scan.svg");
    ProcessRun plot = runKvt2("plot -q --input " + csvFile + " --output " + svgFile);
    ASSERT_EQ(0, plot.exitCode) << plot.err;
    EXPECT_TRUE(contains(readFile(svgFile), "<polyline"));
}

TEST_F(Kvt2CliSimTest, ScanAndApplyChangeOnlyWhatTheyName) {
    // Sets several values that the later steps do not name. Each step then changes one thing, and
    // these values show whether it disturbed the rest.
    const std::string full =
        dir_.write("full.properties",
                   "StdCfg.Fund.NumberOf=1\nStdCfg.Fund1.Freq=2000000\nStdCfg.PulseSyncDelay=1000\n"
                   "StdCfg.DataUpdateRate=20\nAvgEx.IsEnabled=true\nAvgEx.WinSize=4\n");
    ProcessRun apply = runKvt2("config " + host_ + " -q --apply " + full);
    ASSERT_EQ(0, apply.exitCode) << apply.err;
    std::string back = saved();
    // These checks are fatal because everything after them compares against this starting point.
    ASSERT_EQ("1", property(back, "StdCfg.Fund.NumberOf")) << back;
    ASSERT_EQ("1000", property(back, "StdCfg.PulseSyncDelay")) << back;
    ASSERT_EQ("true", property(back, "AvgEx.IsEnabled")) << back;

    // a partial file changes its key only
    const std::string partial = dir_.write("partial.properties", "StdCfg.DataUpdateRate=30\n");
    apply = runKvt2("config " + host_ + " -q --apply " + partial);
    ASSERT_EQ(0, apply.exitCode) << apply.err;
    back = saved();
    EXPECT_EQ("30", property(back, "StdCfg.DataUpdateRate")) << back;
    EXPECT_EQ("1000", property(back, "StdCfg.PulseSyncDelay")) << back;
    EXPECT_EQ("1", property(back, "StdCfg.Fund.NumberOf")) << back;
    EXPECT_EQ("2000000", property(back, "StdCfg.Fund1.Freq")) << back;
    EXPECT_EQ("true", property(back, "AvgEx.IsEnabled")) << back;
    EXPECT_EQ("4", property(back, "AvgEx.WinSize")) << back;

    // a plain scan measures with that configuration and leaves it as it was
    ProcessRun scan = runKvt2("scan " + host_ + " --count 3 --format csv");
    ASSERT_EQ(0, scan.exitCode) << scan.err;
    const auto rows = csvRows(scan.out);
    // The applied configuration has one fundamental and no harmonics, so three datasets give three
    // rows.
    ASSERT_EQ(3u, rows.size()) << scan.out;
    for (const auto& row : rows) {
        if (row.count("frequency_hz")) {
            EXPECT_EQ("2000000", row.at("frequency_hz")) << scan.out;
        }
    }
    // Compares the whole saved text, so a change to a setting that this test does not list would
    // be noticed too.
    EXPECT_EQ(back, saved());

    // an option changes what it names only
    scan = runKvt2("scan " + host_ + " -q --interval-ms 25 --count 2 --format csv");
    ASSERT_EQ(0, scan.exitCode) << scan.err;
    const std::string after = saved();
    // The interval given as an option arrives in the instrument as its update rate in ms,
    // replacing the 30 from the partial file. The values around it still come from the full file.
    EXPECT_EQ("25", property(after, "StdCfg.DataUpdateRate")) << after;
    EXPECT_EQ("1000", property(after, "StdCfg.PulseSyncDelay")) << after;
    EXPECT_EQ("2000000", property(after, "StdCfg.Fund1.Freq")) << after;
    EXPECT_EQ("true", property(after, "AvgEx.IsEnabled")) << after;
}

TEST_F(Kvt2CliSimTest, HarmonicsAreMultiplesOfTheFundamental) {
    ProcessRun scan = runKvt2("scan " + host_ + " -q --freq 2000000 --harmonics 2 3 --count 2 --format csv");
    ASSERT_EQ(0, scan.exitCode) << scan.err;
    std::set<std::string> harmonics;
    // The set removes the repetition over the datasets. The fundamental itself appears as harmonic
    // 1, although the command line names only 2 and 3.
    for (const auto& row : csvRows(scan.out)) harmonics.insert(row.at("harmonic"));
    EXPECT_EQ((std::set<std::string>{"1", "2", "3"}), harmonics) << scan.out;
}

TEST_F(Kvt2CliSimTest, PlotOfALiveScanNamesTheHostAndKeepsTheConfiguration) {
    const std::string cfg = dir_.write("one.properties",
                                       "StdCfg.Fund.NumberOf=1\nStdCfg.Fund1.Freq=2000000\n"
                                       "StdCfg.DataUpdateRate=20\n");
    // At one dataset every 20 ms, the one-second plot below has time for about 50 of them. The
    // frequency is set here because the plot command gives none and has to use what the instrument
    // holds.
    ASSERT_EQ(0, runKvt2("config " + host_ + " -q --apply " + cfg).exitCode);
    const std::string before = saved();
    const std::string svg = dir_.file("live.svg");
    ProcessRun plot = runKvt2("plot " + host_ + " --duration 1 --output " + svg);
    ASSERT_EQ(0, plot.exitCode) << plot.err;
    // The sample count is part of the status text on stderr, so this run is made without -q.
    EXPECT_FALSE(contains(plot.err, "(0 samples)")) << plot.err;
    const std::string chart = readFile(svg);
    EXPECT_TRUE(contains(chart, "<polyline")) << chart;
    EXPECT_TRUE(contains(chart, host_)) << chart;
    EXPECT_EQ(before, saved());
}

TEST(Kvt2CliNoDataTest, PlotWithoutMeasurementsIsAnError) {
    SimOptions slow;
    slow.rateOverrideMs = 600000;  // no dataset within the plot's second
    kvt2test::TestSim sim(slow);
    TempDir dir;
    ProcessRun plot =
        runKvt2(std::string("plot ") + sim.host() + " --fund 1 --duration 0.5 --output " + dir.file("x.svg"));
    EXPECT_NE(0, plot.exitCode) << plot.err;
    EXPECT_TRUE(contains(plot.err, std::string("no measurements from ") + sim.host())) << plot.err;
}

TEST(Kvt2CliLostTest, ALostConnectionEndsTheScanWithAnError) {
    // Both ways of limiting a scan are tried, with limits that lie far off: a million datasets at
    // 20 ms take over five hours. An early end therefore comes from the lost connection. The
    // simulator is created inside the loop because each round stops it.
    for (const char* limit : {"--count 1000000", "--duration 60"}) {
        kvt2test::TestSim sim;
        ChildProcess scan(
            kvt2Command(std::string("scan ") + sim.host() + " --freq 2000000 --interval-ms 20 --format csv " + limit));
        ASSERT_TRUE(scan.waitFor("2026", 15000) || scan.waitFor(",", 1)) << scan.err();
        sim.stop();
        // Taken after stop has returned, so the time measured is the program's reaction and not
        // the simulator's shutdown.
        const auto lost = std::chrono::steady_clock::now();
        // Waits longer than the 8 s allowed below, so a slow end is reported as slow and not as a
        // scan still running. The result -1 means that the process had not ended in time, and it
        // needs its own check because it is also different from 0.
        const int code = scan.wait(15000);
        const auto took = std::chrono::steady_clock::now() - lost;
        EXPECT_NE(0, code) << limit;
        EXPECT_NE(-1, code) << limit << ": still running";
        EXPECT_TRUE(contains(scan.err(), std::string("connection to ") + sim.host() + " lost")) << limit << "\n"
                                                                                                << scan.err();
        EXPECT_LT(took, std::chrono::seconds(8)) << limit;
    }
}

TEST(Kvt2CliLostTest, ReconnectGoesOnAfterTheInstrumentReturns) {
    kvt2test::TestSim sim;
    const std::string host = sim.host();
    ChildProcess scan(
        kvt2Command("scan " + host + " --freq 2000000 --interval-ms 20 --format csv --reconnect --duration 12"));
    // A line starting with 2 is a data row with its time stamp, so the measurement is known to be
    // running and not just the header printed.
    ASSERT_TRUE(scan.waitFor("\n2", 15000)) << scan.err();
    sim.stop();
    // The loss must be noticed before the simulator comes back, or there would be no gap to
    // report. With true as the last argument the text is awaited on stderr.
    ASSERT_TRUE(scan.waitFor("lost; reconnecting", 10000, true)) << scan.err();
    // Measured between the loss and the return, so that output beyond this size was written after
    // the gap.
    const size_t before = scan.out().size();
    sim.renew();
    ASSERT_TRUE(scan.waitFor("reconnected to " + host + " after a gap of", 15000, true)) << scan.err();
    const int code = scan.wait(20000);
    EXPECT_EQ(0, code) << scan.err();
    // A second of data at 20 ms is some 50 rows, so 200 characters is a low bar that a slow
    // machine still clears.
    EXPECT_GT(scan.out().size(), before + 200) << "no rows after the gap";
}

TEST_F(Kvt2CliSimTest, NoLibraryDiagnosticLinesInTheOutput) {
    // (passes once the library honours VELKKVT2_DIAGNOSTICS)
    ProcessRun scan =
        runKvt2("scan " + host_ + " --freq 2000000 --count 3 --format csv", true, 30000, {"VELKKVT2_DIAGNOSTICS="});
    ASSERT_EQ(0, scan.exitCode) << scan.out;
    for (const char* line : {"issueCmd", "--> Stopped gracefully", "starting TCPIP", "sample rate"})
        EXPECT_FALSE(contains(scan.out, line)) << line << "\n" << scan.out;

    // -v asks for them: on stderr, never among the results on stdout
    ProcessRun verbose =
        runKvt2("-v scan " + host_ + " --freq 2000000 --count 3 --format csv", false, 30000, {"VELKKVT2_DIAGNOSTICS="});
    ASSERT_EQ(0, verbose.exitCode) << verbose.err;
    EXPECT_TRUE(contains(verbose.err, "starting TCPIP")) << verbose.err;
    EXPECT_FALSE(contains(verbose.out, "starting TCPIP")) << verbose.out;
    // Three datasets of one fundamental, plus one for the header that csvRows does not count.
    // Diagnostics must not cost any rows.
    EXPECT_EQ(4u, csvRows(verbose.out).size() + 1) << verbose.out;
}

TEST_F(Kvt2CliSimTest, ARefusedConfigurationIsAnError) {
    // The fault has to be in place before the run starts, because the scan sends its configuration
    // before it measures.
    sim_->faults().nakNext(53, 5, 21, -1);
    ProcessRun scan = runKvt2("scan " + host_ + " --freq 2000000 --count 3 --format csv", false, 30000);
    EXPECT_NE(0, scan.exitCode) << scan.err;
    // A scan that waited for the refused setting until it was killed would also give a code other
    // than 0, so -1 is excluded separately.
    EXPECT_NE(-1, scan.exitCode) << "still waiting";
    EXPECT_TRUE(contains(scan.err, "did not take the configuration: StdCfg.Fund1.Freq")) << scan.err;
    EXPECT_FALSE(contains(scan.err, "configured:")) << scan.err;

    // Removes the first fault, so the second run meets the refusal of the attenuation alone.
    sim_->faults().clear();
    sim_->faults().nakNext(34, 5, 21, -1);  // the attenuation class
    const std::string attn = dir_.write("attn.properties", "Attn.IsAuto=false\nAttn.Voltage=18\n");
    ProcessRun apply = runKvt2("config " + host_ + " --apply " + attn);
    EXPECT_NE(0, apply.exitCode) << apply.err;
    EXPECT_TRUE(contains(apply.err, "Attn") || contains(apply.err, "setAttenuation")) << apply.err;
    // The message of success must not appear next to the error.
    EXPECT_FALSE(contains(apply.err, "applied")) << apply.err;
}

TEST_F(Kvt2CliSimTest, AConfigurationChangedUnderneathEndsTheScan) {
    // The limit of 30 s leaves the scan time to notice the change before it would end normally
    // with code 0.
    ChildProcess first(kvt2Command("scan " + host_ + " --freq 2000000 --interval-ms 20 --format csv --duration 30"));
    ASSERT_TRUE(first.waitFor("\n2", 15000)) << first.err();
    // Uses another frequency on the same instrument, 3 MHz against 2 MHz, which replaces the
    // configuration the first scan is running with.
    ProcessRun second = runKvt2("scan " + host_ + " -q --freq 3000000 --interval-ms 20 --count 3 --format csv");
    // The second scan may or may not get its three datasets: the first one,
    // leaving as it notices the change, stops the instrument's acquisition,
    // and on a slow machine that comes first. Either way it ends.
    EXPECT_NE(-1, second.exitCode) << second.err;
    const int code = first.wait(15000);
    EXPECT_NE(0, code);
    EXPECT_NE(-1, code) << "still running";
    EXPECT_TRUE(contains(first.err(), "changed underneath this scan")) << first.err();
}

TEST_F(Kvt2CliSimTest, AScanWhoseDataStopsEndsWithAnError) {
    // a second client with the same configuration stops the acquisition as it leaves
    ChildProcess first(kvt2Command("scan " + host_ + " --freq 2000000 --interval-ms 20 --format csv --duration 60"));
    ASSERT_TRUE(first.waitFor("\n2", 15000)) << first.err();
    // All settings equal those of the first scan, so there is no change for it to notice and the
    // silence alone has to end it.
    ProcessRun second = runKvt2("scan " + host_ + " -q --freq 2000000 --interval-ms 20 --count 3 --format csv");
    EXPECT_EQ(0, second.exitCode) << second.err;
    // The program gives up after 10 s without data, so the wait must be clearly longer than that,
    // while the scan's own 60 s must lie beyond it.
    const int code = first.wait(25000);
    EXPECT_NE(0, code);
    EXPECT_NE(-1, code) << "still running";
    EXPECT_TRUE(contains(first.err(), "no data from " + host_ + " for 10 s")) << first.err();
}

TEST_F(Kvt2CliSimTest, CtrlCDuringAScanStopsWith130) {
    // Without --count or --duration the scan has no end of its own, so the signal is what stops
    // it.
    ChildProcess scan(kvt2Command("scan " + host_ + " --freq 2000000 --interval-ms 20 --format csv"));
    ASSERT_TRUE(scan.waitFor("\n2", 15000)) << scan.err();
    scan.signal(SIGINT);
    // By shell convention a program ended by a signal reports 128 plus its number, and SIGINT is
    // 2.
    EXPECT_EQ(130, scan.wait(15000)) << scan.err();
    EXPECT_TRUE(contains(scan.err(), "(interrupted)")) << scan.err();
}

TEST_F(Kvt2CliSimTest, CtrlCAgainstASlowInstrumentStopsPromptlyAndSendsNothingMore) {
    const std::string before = saved();
    // If the instrument already stood at 3 MHz, the comparison at the end could not show whether
    // the interrupted scan had written its frequency.
    ASSERT_NE("3000000", property(before, "StdCfg.Fund1.Freq"));
    // Set after the first saved call, which would otherwise be slowed down as well. Replies take
    // 1.5 s, which leaves time to send the signal while a command is waiting, yet stays below the
    // 5 s time-out.
    sim_->faults().delayReplies(1500);
    for (const std::string& cmd :
         {"info " + host_ + " --timeout 5000", "scan " + host_ + " --freq 3000000 --timeout 5000 --format csv"}) {
        // Counted anew for each command, because the counter already includes the frames of the
        // runs before it.
        const uint64_t framesBefore = sim_->counters().framesReceived;
        ChildProcess p(kvt2Command(cmd));
        ASSERT_TRUE(p.waitFor("connecting to", 15000, true)) << p.err();
        // inside the connect: its first command waits for the slow reply
        ASSERT_TRUE(kvt2test::waitUntil([&] { return sim_->counters().framesReceived > framesBefore; }));
        const auto sent = std::chrono::steady_clock::now();
        p.signal(SIGINT);
        EXPECT_EQ(130, p.wait(15000)) << cmd << "\n" << p.err();
        // well before the 5 s time-out of the command in flight
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(4000)) << cmd;
    }
    // Lets the check below run at normal speed.
    sim_->faults().delayReplies(0);
    // what the connects still had in flight: the instrument serves a
    // connection's commands in order and closes it after the last one
    ASSERT_TRUE(kvt2test::waitUntil([&] { return sim_->openConnections() == 0; }, std::chrono::seconds(20)));
    // Written to a file of its own. An unchanged frequency shows that the scan sent no
    // configuration after Ctrl-C.
    EXPECT_EQ(property(before, "StdCfg.Fund1.Freq"), property(saved("after2.properties"), "StdCfg.Fund1.Freq"));
}

namespace {

// The circles of one class in an SVG: centre and radius.
std::vector<std::array<double, 3>> svgCircles(const std::string& svg, const std::string& cls) {
    std::vector<std::array<double, 3>> out;
    // The pattern expects class, cx, cy and r in this order directly after the tag name, so a
    // change in how the chart writes its circles has to be followed here. The class goes into the
    // expression as it is and must be a plain word.
    std::regex re("<circle class=\"" + cls + "\" cx=\"([-0-9.]+)\" cy=\"([-0-9.]+)\" r=\"([-0-9.]+)\"");
    // A default-constructed iterator marks the end of the matches.
    for (std::sregex_iterator it(svg.begin(), svg.end(), re), end; it != end; ++it)
        out.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
    return out;
}

// Every sample of a Smith chart lies at Γ = -1/3: a third of the radius left
// of the centre of the unit circle the chart draws (the simulator's load
// wanders by a few hundredths of an ohm).
void expectSmithTraceAtMinusOneThird(const std::string& svg) {
    // Taking the centre and radius from the drawing keeps the check independent of the chart's
    // size. The ASSERT macros leave this function only, so a caller goes on after a failure.
    const auto unit = svgCircles(svg, "unit");
    ASSERT_EQ(1u, unit.size()) << svg.substr(0, 400);
    const auto samples = svgCircles(svg, "sample");
    ASSERT_FALSE(samples.empty());
    for (const auto& c : samples) {
        // With a centre at x = 300 and a radius of 240, for example, the samples belong at x = 300
        // - 80 = 220. The height equals that of the centre because the load has no reactance. The
        // tolerance of 1 is in drawing units.
        EXPECT_NEAR(unit[0][0] - unit[0][2] / 3, c[0], 1.0);
        EXPECT_NEAR(unit[0][1], c[1], 1.0);
    }
}

}  // namespace

TEST(Kvt2CliTest, ATwentyFiveOhmLoadHasVswrTwoInTableCsvSummaryAndSmithChart) {
    kvt2test::TestAddress addr;
    const std::string host = addr.host();
    // Runs the simulator as the separate program kvt2sim, since its --load option is part of what
    // is tested: 25 ohm with no reactive part.
    ChildProcess sim({std::string(KVT2_BINARY_DIR) + "/kvt2sim", "--addr", host, "--load", "25,0"});
    // A scan started before the simulator listens would be refused. If it never does, the message
    // tells who holds the address.
    ASSERT_TRUE(sim.waitFor("kvt2sim listening", 15000))
        << sim.err() << "\n"
        << host << " is held by " << kvt2test::TestAddress::holderOf(host);
    TempDir dir;
    // Ends in an open --count, so each run below begins its arguments with the number of datasets.
    const std::string scanArgs = "scan " + host + " -q --freq 13560000 --interval-ms 20 --count ";

    // CSV: Γ = (25 - 50)/(25 + 50) = -1/3, VSWR 2, return loss 20 log10 3 dB
    ProcessRun csv = runKvt2(scanArgs + "5 --format csv --summary");
    ASSERT_EQ(0, csv.exitCode) << csv.err;
    const auto rows = csvRows(csv.out);
    ASSERT_EQ(5u, rows.size()) << csv.out;
    for (const auto& row : rows) {
        // VSWR is (1 + 1/3) / (1 - 1/3) = 2.
        EXPECT_NEAR(2.0, std::stod(row.at("vswr")), 0.01) << row.at("vswr");
        EXPECT_NEAR(1.0 / 3, std::stod(row.at("gamma_mag")), 0.002);
        // A reflection on the negative real axis may be given as just under 180 or just over -180
        // degrees, so the sign is dropped.
        EXPECT_NEAR(180.0, std::fabs(std::stod(row.at("gamma_deg"))), 0.5);
        EXPECT_NEAR(9.542, std::stod(row.at("return_loss_db")), 0.06);
        // The mismatch loss is -10 log10(1 - 1/9) = 0.5115 dB.
        EXPECT_NEAR(0.5115, std::stod(row.at("mismatch_loss_db")), 0.01);
    }
    // the summary goes beside the CSV, on stderr, so that the CSV stays clean
    EXPECT_TRUE(contains(csv.err, "fund 1 state 1: 5 measurements")) << csv.err;
    EXPECT_TRUE(contains(csv.err, "  VSWR            5 ")) << csv.err;
    EXPECT_FALSE(contains(csv.out, "measurements")) << csv.out;

    // the same load on a 75-ohm line: Γ = -1/2, VSWR 3
    ProcessRun on75 = runKvt2(scanArgs + "3 --format csv --z0 75");
    ASSERT_EQ(0, on75.exitCode) << on75.err;
    for (const auto& row : csvRows(on75.out)) EXPECT_NEAR(3.0, std::stod(row.at("vswr")), 0.02);

    // the table shows VSWR in its own column
    ProcessRun table = runKvt2(scanArgs + "2");
    ASSERT_EQ(0, table.exitCode) << table.err;
    std::istringstream lines(table.out);
    std::string names, line;
    std::getline(lines, names);
    // One past the last letter of the heading, which is where the right-aligned values of the
    // column end. If the heading is missing the sum wraps round to a useless 3, and the check
    // below stops the test before it is used.
    const size_t end = names.find("VSWR") + 4;
    ASSERT_NE(std::string::npos, names.find("VSWR")) << table.out;
    int valueRows = 0;
    while (std::getline(lines, line))
        if (line.compare(0, 2, "1 ") == 0 && line.size() >= end) {
            // The seven characters that end under the heading, padding included, so a shifted
            // column fails as well as a wrong value.
            EXPECT_EQ("   2.00", line.substr(end - 7, 7)) << line;
            ++valueRows;
        }
    // Without this count, a table whose rows the loop did not recognise would pass unchecked.
    EXPECT_EQ(2, valueRows) << table.out;

    // the Smith chart of the saved scan and of a live one, and the summary of the file
    const std::string file = dir.write("scan.csv", csvPart(csv.out));
    const std::string saved = dir.file("saved.svg"), live = dir.file("live.svg");
    ProcessRun plot = runKvt2("plot -q --smith --input " + file + " --output " + saved);
    ASSERT_EQ(0, plot.exitCode) << plot.err;
    expectSmithTraceAtMinusOneThird(readFile(saved));
    // The legend gives the number of samples in brackets, here the five rows of the file.
    EXPECT_TRUE(contains(readFile(saved), ">fund 1 state 1 (5)</text>"));
    ProcessRun livePlot = runKvt2("plot " + host + " -q --smith --freq 13560000 --duration 0.5 -o " + live);
    ASSERT_EQ(0, livePlot.exitCode) << livePlot.err;
    expectSmithTraceAtMinusOneThird(readFile(live));

    ProcessRun summary = runKvt2("summary " + file);
    ASSERT_EQ(0, summary.exitCode) << summary.err;
    // As a command of its own the summary is the result, so it goes to stdout and starts there at
    // once, unlike the one printed beside a scan.
    EXPECT_EQ(0u, summary.out.find("fund 1 state 1: 5 measurements\n")) << summary.out;
    std::istringstream sl(summary.out);
    bool vswrLine = false;
    while (std::getline(sl, line))
        if (line.compare(0, 6, "  VSWR") == 0) {
            // Skips the six characters of the label, so the numbers can be read in their order:
            // count, minimum, mean and maximum.
            std::istringstream cells(line.substr(6));
            double n, min, mean, max;
            cells >> n >> min >> mean >> max;
            EXPECT_EQ(5, n);
            EXPECT_NEAR(2.0, mean, 0.01) << line;
            vswrLine = true;
        }
    // Fails if the summary has no VSWR line, in which case the checks in the loop would never have
    // run.
    EXPECT_TRUE(vswrLine) << summary.out;
}
