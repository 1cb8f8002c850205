// kvt2: the command line of a KVT2 instrument. It reads the instrument's
// identity and settings, applies a configuration, streams measurements as a
// table, CSV or JSON lines (with reflection coefficient, VSWR and losses
// against a reference impedance), saves and applies configuration files,
// plots a scan as SVG over time or on a Smith chart, summarises a scan per
// product, and starts the simulator or the demo. Everything goes through
// the library's exported C functions.
//
// The command runs on a thread of its own while the main thread waits for it
// or for Ctrl-C. The first Ctrl-C ends the command: no further command goes
// out, a running scan is stopped and the connection closed, within about a
// second (closing the connection also ends a call still waiting for the
// instrument), and the tool exits with 130. A second Ctrl-C exits at once.
//
// Exit codes: 0 success, 1 failure, 2 usage (the command line or a file it
// names is not valid; nothing was sent), 130 interrupted; `sim` and `demo`
// exit with the code of the program they run, 127 when it cannot be started.
#include "ConfigFile.h"
#include "HelpText.h"
#include "HostProcess.h"
#include "Kvt2Scan.h"
#include "Kvt2Session.h"
#include "MeasurementWriter.h"
#include "OptionValue.h"
#include "RfLoad.h"
#include "ScanSummary.h"
#ifdef KVT2_HAVE_SERVE
#include "ServeCommand.h"
#endif
#include "SmithChart.h"
#include "SvgPlot.h"
#include "VelkKVT2API.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef KVT2_VERSION
// Used when the build doesn't define a version, so --version then prints "kvt2 unknown".
#define KVT2_VERSION "unknown"
#endif

namespace {

constexpr int kSuccessExit = 0;
constexpr int kFailureExit = 1;
constexpr int kUsageExit = 2;
// The shell convention for a program ended by Ctrl-C: 128 plus signal number 2.
constexpr int kInterruptedExit = 130;

// After the first Ctrl-C: how long the command has to stop its scan and
// disconnect on its own, and how long after that (once the connection has
// been closed under it) before the tool exits regardless.
constexpr std::chrono::milliseconds kOrderlyStop{700};
// A stop that takes longer than this is announced, with how to skip it.
constexpr std::chrono::milliseconds kStopNotice{100};
constexpr std::chrono::milliseconds kForcedStop{300};
// How often the main thread looks at the command and the stop flag.
constexpr std::chrono::milliseconds kWatchPoll{10};

// Option limits.
constexpr int kDefaultTimeoutMs = 2000;
constexpr int kShortestTimeoutMs = 1;
constexpr int kLongestTimeoutMs = 600000;
constexpr long long kMostDatasets = 1000000000;
// a scan's --duration: a little over three years, far from any clock's end
constexpr double kLongestScanSeconds = 1e8;
constexpr double kShortestPlotSeconds = 0.001;
constexpr double kLongestPlotSeconds = 86400;
constexpr double kDefaultPlotSeconds = 5;
constexpr unsigned kShortestIntervalMs = 2;
constexpr unsigned kLongestIntervalMs = 600000;
constexpr unsigned kLowestHarmonic = 2;
constexpr unsigned kHighestHarmonic = 5;
constexpr int kHighestImd = 3;
// The components of the measurement chain that identify themselves.
constexpr int kComponents = 3;

// The address in the help's examples: one of the documentation range.
#define KVT2_EXAMPLE_HOST "192.0.2.10"

// Set by the signal handler and never cleared. It is handed to sessions and scans, and also
// decides the exit code.
std::atomic<bool> g_stop{false};
// Counts signals so that a second Ctrl-C can cut short the grace periods in runInterruptibly.
std::atomic<int> g_signals{0};

void onSignal(int sig) {
    // the second Ctrl-C skips whatever is left
    if (++g_signals > 1) std::_Exit(kInterruptedExit);
    g_stop = true;
    std::signal(sig, onSignal);  // some systems reset the handler
}

// A command line that cannot be carried out as written: exit code 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every command's help, fitted to the width every help keeps to.
class WrappingFormatter : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        return HelpText::wrap(CLI::Formatter::make_help(app, std::move(name), mode));
    }
};

// Validators that name the allowed values in their message.
CLI::Validator wholeIn(long long lo, long long hi) {
    return CLI::Validator(
        [lo, hi](std::string& s) -> std::string {
            long long v = 0;
            std::string why;
            return OptionValue::whole(s, lo, hi, v, why) ? "" : why;
        },
        "");
}

CLI::Validator numberIn(double lo, double hi, const char* unit) {
    return CLI::Validator(
        [lo, hi, unit](std::string& s) -> std::string {
            double v = 0;
            std::string why;
            return OptionValue::number(s, lo, hi, unit, v, why) ? "" : why;
        },
        "");
}

// Rewrites "13.56M" and its kin as whole hertz for the option to read.
CLI::Validator frequencyIn(uint32_t lo, uint32_t hi) {
    return CLI::Validator(
        [lo, hi](std::string& s) -> std::string {
            uint32_t hz = 0;
            std::string why;
            if (!OptionValue::frequency(s, lo, hi, hz, why)) return why;
            s = std::to_string(hz);
            return "";
        },
        "");
}

// "Example: kvt2 scan 192.0.2.10 ..." and what else a command's help ends with.
std::string footer(const std::string& example, const std::string& more = "") {
    return (more.empty() ? "" : more + "\n\n") + "Example:\n  " + example;
}

struct Common {
    std::string host;
    int handle = 0;
    int timeoutMs = kDefaultTimeoutMs;
    bool quiet = false;
};

void addCommon(CLI::App* cmd, Common& c, bool hostRequired = true) {
    auto* host = cmd->add_option("host", c.host, "instrument address (IPv4 address or host name)");
    if (hostRequired) host->required();
    cmd->add_option("--timeout", c.timeoutMs,
                    "how long to wait for the instrument when connecting, in ms: resolving its name, the TCP "
                    "connection and the KVT2 handshake together (" +
                        std::to_string(kShortestTimeoutMs) + ".." + std::to_string(kLongestTimeoutMs) +
                        "); the library bounds each command after that itself")
        ->type_name("MS")
        ->check(wholeIn(kShortestTimeoutMs, kLongestTimeoutMs))
        ->capture_default_str();
    cmd->add_flag("-q,--quiet", c.quiet, "no status lines on stderr");
    cmd->add_option("--handle", c.handle, "library handle 0..3 (for running beside another program)")
        ->type_name("N")
        ->check(wholeIn(0, KVT2_NUM_HANDLES - 1))
        ->capture_default_str()
        ->group("Advanced");
}

// --z0 OHMS: the reference impedance of the derived values, a finite number above 0.
CLI::Option* addReferenceOption(CLI::App* cmd, double& z0, const char* what) {
    return cmd->add_option("--z0", z0, std::string("reference impedance in ohms for ") + what)
        ->type_name("OHMS")
        ->check(CLI::Validator(
            [](std::string& s) -> std::string {
                char* end = nullptr;
                const double v = std::strtod(s.c_str(), &end);
                if (s.empty() || *end != '\0' || !RfLoad::validReference(v))
                    return "reference impedance must be a number of ohms above 0: " + s;
                return "";
            },
            ""))
        ->capture_default_str();
}

// For fixed-size character fields that may be full and so lack a terminator: the length stops at
// the first NUL or at the field size, whichever comes first.
std::string text(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

// What a scan (or a plot of a live scan) changes in the instrument's
// configuration; nothing when no option or file is given.
struct ConfigOptions {
    std::string configFile;
    // Filled by loadConfigFile and used by wantedConfig, so the loading has to come first;
    // otherwise the file named in configFile has no effect.
    std::map<std::string, std::string> fileProps;  // read before connecting
    std::vector<unsigned> funds;
    std::vector<unsigned> harmonics;
    // 0 means not given. It can't clash with a real value, as the option accepts nothing below 2.
    unsigned intervalMs = 0;
};

void addConfigOptions(CLI::App* cmd, ConfigOptions& o, const char* group) {
    cmd->add_option("--config", o.configFile,
                    "property file with StdCfg./Attn./AvgEx. keys; "
                    "only the keys it names change")
        ->type_name("FILE")
        ->check(CLI::Validator(CLI::ExistingFile).description(""))
        ->group(group);
    cmd->add_option("--freq", o.funds,
                    "fundamental frequencies, 1 to 3 of them, as 13.56M, 13.56MHz, 13.56e6, 400k or in Hz (" +
                        OptionValue::frequencyText(ConfigFile::kMinFreqHz) + " to " +
                        OptionValue::frequencyText(ConfigFile::kMaxFreqHz) + "; default: the instrument's)")
        ->type_name("HZ")
        ->transform(frequencyIn(ConfigFile::kMinFreqHz, ConfigFile::kMaxFreqHz))
        ->expected(1, KVT2_NUM_FUNDAMENTALS)
        ->group(group);
    cmd->add_option("--harmonics", o.harmonics,
                    "harmonics to measure as multiples of the fundamental frequency, 2..5 "
                    "(--harmonics 2 3 selects 2f and 3f)")
        ->type_name("M")
        ->check(wholeIn(kLowestHarmonic, kHighestHarmonic))
        ->expected(1, kHighestHarmonic - 1)
        ->group(group);
    cmd->add_option("--interval-ms,--rate", o.intervalMs,
                    "data update interval in ms, " + std::to_string(kShortestIntervalMs) + ".." +
                        std::to_string(kLongestIntervalMs) + " (default: the instrument's)")
        ->type_name("MS")
        ->check(wholeIn(kShortestIntervalMs, kLongestIntervalMs))
        ->group(group);
}

// The property file is read and checked before anything is sent.
void loadConfigFile(ConfigOptions& o) {
    if (o.configFile.empty()) return;
    const std::string text = ConfigFile::readFile(o.configFile);
    try {
        o.fileProps = ConfigFile::parse(text);
        InstrumentConfig scratch;
        ConfigFile::apply(o.fileProps, scratch);
    } catch (const std::runtime_error& e) {
        const std::string why = e.what();
        throw UsageError(why.find(o.configFile) == std::string::npos ? o.configFile + ": " + why : why);
    }
}

// The instrument's current configuration with what the options name changed.
InstrumentConfig wantedConfig(Kvt2Session& s, const ConfigOptions& o) {
    InstrumentConfig cfg = s.readConfig();
    cfg.hasAttn = false;  // attenuation is set only when the file names it
    if (!o.fileProps.empty()) ConfigFile::apply(o.fileProps, cfg);
    if (!o.funds.empty()) {
        cfg.std.NumFunds = static_cast<uint32_t>(o.funds.size());
        for (size_t i = 0; i < o.funds.size(); ++i) {
            cfg.funds[i].Freq = o.funds[i];
            for (uint32_t& f : cfg.funds[i].StateFreq) f = o.funds[i];
        }
    }
    if (!o.harmonics.empty()) {
        for (KVT2_Fundamental& f : cfg.funds) {
            for (uint32_t& h : f.HarmSel) h = 0;
            for (unsigned multiple : o.harmonics) f.HarmSel[multiple - kLowestHarmonic] = 1;
        }
    }
    if (o.intervalMs) cfg.std.DataUpdateRate = o.intervalMs;
    if (cfg.std.NumFunds == 0)
        throw std::runtime_error(
            "the instrument has no fundamental configured: give --freq HZ "
            "or --config FILE");
    ConfigFile::completeStates(cfg);
    return cfg;
}

int cmdInfo(const Common& c) {
    Kvt2Session s(c.handle, !c.quiet, g_stop);
    s.connect(c.host, c.timeoutMs);
    KVT2_Revision rev{};
    s.stopPoint();
    Kvt2Session::check("getKVT2Revision", kvt2dll_getKVT2Revision(s.handle(), &rev));
    std::printf("revision: %s %u.%u build %u\n", text(rev.name, sizeof rev.name).c_str(), unsigned(rev.major),
                unsigned(rev.minor), unsigned(rev.build));
    for (int component = 0; component < kComponents; ++component) {
        KVT2_SystemInfo info{};
        info.component = component;
        s.stopPoint();
        Kvt2Session::check("getSystemInfo", kvt2dll_getSystemInfo(s.handle(), &info));
        std::printf("component %d: %s | %s | %s\n", component + 1, text(info.firstText, sizeof info.firstText).c_str(),
                    text(info.secondText, sizeof info.secondText).c_str(),
                    text(info.thirdText, sizeof info.thirdText).c_str());
    }
    VCT_datetime clock{};
    s.stopPoint();
    Kvt2Session::check("getSystemTime", kvt2dll_getSystemTime(s.handle(), &clock));
    std::printf("clock: %04u-%02u-%02u %02u:%02u:%02u.%03u%03u\n", unsigned(clock.year), unsigned(clock.month),
                unsigned(clock.day), unsigned(clock.hour), unsigned(clock.minute), unsigned(clock.second),
                unsigned(clock.millisecond), unsigned(clock.microsecond));
    std::printf("%s", ConfigFile::format(s.readConfig()).c_str());
    s.disconnect();
    return 0;
}

struct ScanOptions {
    ConfigOptions config;
    long long count = -1;
    double duration = -1;
    std::string format = "table";
    bool reconnect = false;
    double z0 = RfLoad::kDefaultZ0;
    bool summary = false;
};

// Connects, sets the wanted configuration and streams; returns the scan.
void scanInto(const Common& c, const ConfigOptions& co, const ScanLimits& limits, MeasurementWriter& out,
              long& datasets, long& measurements) {
    Kvt2Session s(c.handle, !c.quiet, g_stop);
    s.connect(c.host, c.timeoutMs);
    // The configuration is kept in a variable because it is needed twice: to set up the
    // instrument, and by the scan, which holds it while running.
    const InstrumentConfig wanted = wantedConfig(s, co);
    const int n = s.applyConfig(wanted);
    // Status goes to standard error, since standard output may carry the CSV or JSON lines.
    if (!c.quiet) std::fprintf(stderr, "configured: %d measurements per dataset\n", n);
    Kvt2Scan scan(s, wanted, !c.quiet, g_stop);
    scan.run(limits, out);
    // The totals are copied only after run has returned; if it throws, the caller's variables keep
    // their old values.
    datasets = scan.datasets();
    measurements = scan.measurements();
    // after Ctrl-C the session stops the scan and disconnects as it goes,
    // with no message should the connection be gone already
    if (!g_stop) s.disconnect();
}

int cmdScan(const Common& c, ScanOptions& o) {
    MeasurementWriter::Format format;
    if (!MeasurementWriter::parseFormat(o.format, format)) throw UsageError("--format: table, csv or jsonl");
    loadConfigFile(o.config);
    ScanLimits limits;
    limits.datasets = static_cast<long>(o.count);
    limits.seconds = o.duration;
    limits.reconnect = o.reconnect;
    limits.timeoutMs = c.timeoutMs;
    MeasurementWriter::Options wo;
    wo.z0 = o.z0;
    // the table fits the terminal (or COLUMNS when piped)
    wo.width = HostProcess::terminalColumns(stdout, wo.width);
    if (HostProcess::isTerminal(stdout)) wo.height = HostProcess::terminalLines(stdout);
    MeasurementWriter out(stdout, format, HostProcess::isTerminal(stdout), wo);
    long datasets = 0, measurements = 0;
    scanInto(c, o.config, limits, out, datasets, measurements);
    std::fflush(stdout);
    if (o.summary) {
        // after a table on standard output; beside CSV or JSON lines, which
        // stay a clean file, on standard error
        std::FILE* to = format == MeasurementWriter::Format::Table ? stdout : stderr;
        std::fprintf(to, "%s", out.summary().format().c_str());
        std::fflush(to);
    }
    if (!c.quiet)
        std::fprintf(stderr, "%ld datasets, %ld measurements%s\n", datasets, measurements,
                     g_stop ? " (interrupted)" : "");
    return g_stop ? kInterruptedExit : kSuccessExit;
}

int cmdConfig(const Common& c, const std::string& save, const std::string& apply) {
    if (save.empty() == apply.empty()) throw UsageError("config: give --save FILE or --apply FILE");
    ConfigOptions co;
    co.configFile = apply;
    loadConfigFile(co);
    Kvt2Session s(c.handle, !c.quiet, g_stop);
    s.connect(c.host, c.timeoutMs);
    if (!save.empty()) {
        ConfigFile::writeFile(save, ConfigFile::format(s.readConfig()));
        if (!c.quiet) std::fprintf(stderr, "saved %s\n", save.c_str());
    } else {
        const int n = s.applyConfig(wantedConfig(s, co));
        if (!c.quiet) std::fprintf(stderr, "applied %s: %d measurements per dataset\n", apply.c_str(), n);
    }
    s.disconnect();
    return 0;
}

struct PlotOptions {
    ConfigOptions config;
    std::string input, output, title;
    int fund = 1, harmonic = 1, imd = 0, state = 1;
    double duration = kDefaultPlotSeconds;
    bool smith = false;
    double z0 = RfLoad::kDefaultZ0;
};

// What a reader of the plotted CSV returns; its errors, which name a line,
// also name the file when the CSV came from one.
template <typename Read>
auto readPlotted(const PlotOptions& p, Read&& read) {
    try {
        return read();
    } catch (const std::runtime_error& e) {
        if (p.input.empty()) throw;
        throw std::runtime_error(p.input + ": " + e.what());
    }
}

// The Smith chart of every product in a scan CSV.
int writeSmithChart(const Common& c, const PlotOptions& p, const std::string& csv, const std::string& title) {
    std::istringstream in(csv);
    const std::vector<SmithChart::Trace> traces = readPlotted(p, [&] { return SmithChart::tracesFromCsv(in); });
    size_t samples = 0;
    for (const SmithChart::Trace& t : traces) samples += t.samples.size();
    if (samples == 0) throw std::runtime_error("no samples to draw on the Smith chart");
    ConfigFile::writeFile(p.output, SmithChart(p.z0).render(traces, title));
    if (!c.quiet)
        std::fprintf(stderr, "wrote %s (%zu samples of %zu product%s)\n", p.output.c_str(), samples, traces.size(),
                     traces.size() == 1 ? "" : "s");
    return 0;
}

int cmdPlot(const Common& c, PlotOptions& p) {
    std::string csv;
    std::string title = p.title;
    if (!p.input.empty() && !c.host.empty())
        throw UsageError("plot: give either --input CSV or a host to scan, not both");
    if (!p.input.empty()) {
        csv = ConfigFile::readFile(p.input);
        if (title.empty()) title = "KVT2 scan (" + p.input + ")";
    } else if (!c.host.empty()) {
        loadConfigFile(p.config);
        std::FILE* tmp = std::tmpfile();
        if (!tmp) throw std::runtime_error("cannot create a temporary file");
        long datasets = 0, measurements = 0;
        try {
            MeasurementWriter out(tmp, MeasurementWriter::Format::Csv, false);
            ScanLimits limits;
            limits.seconds = p.duration;
            limits.timeoutMs = c.timeoutMs;
            scanInto(c, p.config, limits, out, datasets, measurements);
        } catch (...) {
            std::fclose(tmp);
            throw;
        }
        std::rewind(tmp);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0) csv.append(buf, n);
        std::fclose(tmp);
        if (g_stop) return kInterruptedExit;
        if (measurements == 0)
            throw std::runtime_error("no measurements from " + c.host + " in " + OptionValue::limitText(p.duration) +
                                     " s: nothing to plot");
        if (title.empty()) title = "KVT2 scan of " + c.host;
    } else {
        throw UsageError("plot: give --input CSV or a host to scan");
    }
    if (p.smith) return writeSmithChart(c, p, csv, title);
    auto samples = readPlotted(p, [&] { return SvgPlot::fromCsv(csv, p.fund, p.harmonic, p.imd, p.state); });
    if (samples.empty())
        throw std::runtime_error("no samples of fundamental " + std::to_string(p.fund) + ", harmonic " +
                                 std::to_string(p.harmonic) + ", imd " + std::to_string(p.imd) + ", state " +
                                 std::to_string(p.state) + " to plot");
    ConfigFile::writeFile(p.output, SvgPlot::render(samples, title));
    if (!c.quiet) std::fprintf(stderr, "wrote %s (%zu samples)\n", p.output.c_str(), samples.size());
    return 0;
}

// kvt2 summary FILE: the per-product statistics of a saved scan CSV, read
// row by row (a long scan's file need not fit in memory).
int cmdSummary(const std::string& file, std::optional<double> z0) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + file);
    // The lambda is called on the spot. It lets summary be initialised from within a try block,
    // with the file name added to any error.
    ScanSummary summary = [&] {
        try {
            return ScanSummary::fromCsv(in, z0);
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(file + ": " + e.what());
        }
    }();
    std::printf("%s", summary.format().c_str());
    return 0;
}

// Runs a program that sits next to this one (kvt2sim, kvt2demo) with the
// given arguments; an argument vector, never a shell.
int runSibling(const char* self, const char* program, const std::vector<std::string>& args) {
    // Looks for the program in the directory derived from argv[0], and passes its exit code on.
    return HostProcess::run(HostProcess::programFile(HostProcess::programDirectory(self), program), args);
}

// Runs `command` on a thread of its own; returns its exit code, or 130 after
// Ctrl-C once the command has stopped (its scan and its connection with it),
// or once the bound for that has passed.
int runInterruptibly(int handle, const std::function<int()>& command) {
    std::atomic<bool> done{false};
    int rc = kFailureExit;
    std::thread worker([&] {
        try {
            rc = command();
        } catch (const Kvt2Interrupted&) {
            rc = kInterruptedExit;
        } catch (const UsageError& e) {
            std::fflush(stdout);
            std::fprintf(stderr, "kvt2: %s\n", e.what());
            rc = kUsageExit;
        } catch (const std::exception& e) {
            std::fflush(stdout);
            std::fprintf(stderr, "kvt2: %s\n", e.what());
            rc = g_stop ? kInterruptedExit : kFailureExit;
        }
        done = true;
    });
    using Clock = std::chrono::steady_clock;
    auto waitDone = [&](Clock::duration limit) {
        const Clock::time_point end = Clock::now() + limit;
        while (!done && Clock::now() < end) std::this_thread::sleep_for(kWatchPoll);
        return done.load();
    };
    while (!done && !g_stop) std::this_thread::sleep_for(kWatchPoll);
    if (!done && !waitDone(kStopNotice))
        std::fprintf(stderr, "kvt2: stopping the scan and disconnecting (Ctrl-C again exits at once)\n");
    if (!done && !waitDone(kOrderlyStop - kStopNotice)) {
        // Still waiting for the instrument: closing the connection ends the wait.
        std::thread([handle] { kvt2dll_disconnect(handle); }).detach();
        if (!waitDone(kForcedStop)) {
            std::fflush(stdout);
            std::fprintf(stderr, "kvt2: interrupted\n");
            std::_Exit(kInterruptedExit);
        }
    }
    worker.join();
    if (g_stop && rc == kSuccessExit) rc = kInterruptedExit;
    if (g_stop) std::fprintf(stderr, "kvt2: interrupted\n");
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"kvt2: drive a KVT2 RF instrument through VelkKVT2API"};
    app.formatter(std::make_shared<WrappingFormatter>());
    app.require_subcommand(1);
    app.footer(
        "Exit codes: 0 success, 1 failure, 2 usage (an option, its value or a file it names is not valid; "
        "nothing was sent), 130 interrupted (Ctrl-C: a running scan is stopped and the connection closed; "
        "a second Ctrl-C exits at once). 'sim' and 'demo' exit with the code of the program they run, 127 "
        "when it cannot be started.\n\nExample:\n  kvt2 scan " KVT2_EXAMPLE_HOST
        " --freq 13.56M --harmonics 2 3 --duration 10");
    bool diagnostics = false;
    app.add_flag("-v,--diagnostics", diagnostics,
                 "show the library's diagnostic lines on stderr (or where VELKKVT2_DIAGNOSTICS says)");
    app.set_version_flag("--version", std::string("kvt2 ") + KVT2_VERSION);

    Common common;
    auto* info =
        app.add_subcommand("info", "revision, identity texts, clock, attenuation, averaging and configuration");
    addCommon(info, common);
    info->footer(footer("kvt2 info " KVT2_EXAMPLE_HOST));

    // Why forward and reflected power are often missing: said in the help of
    // every command that shows them.
    const char* const matchedPowerNote =
        "Forward and reflected power exist only where the library computes them: for a load of 25 to "
        "100 ohm within -20 to 20 degrees. Outside that window they are empty in CSV, null in JSON "
        "lines, '-' in the table and a gap in plots, never 0 W.";

    ScanOptions scan;
    auto* scanCmd =
        app.add_subcommand("scan",
                           "stream measurements with the instrument's configuration, changed only where the "
                           "options or the file say");
    addCommon(scanCmd, common);
    scanCmd->footer(footer("kvt2 scan " KVT2_EXAMPLE_HOST " --freq 13.56M --harmonics 2 3 --count 100 --format csv",
                           matchedPowerNote));
    addConfigOptions(scanCmd, scan.config, "Configuration (changes only what is given)");
    // --fund is a fundamental's number wherever it appears (plot); a
    // frequency given with it is refused with the name to use instead
    std::vector<std::string> fundAsFrequency;
    auto* fundInScan = scanCmd->add_option("--fund", fundAsFrequency)->group("");
    auto* count =
        scanCmd
            ->add_option("--count", scan.count,
                         "stop after N datasets, 0.." + std::to_string(kMostDatasets) + " (default: no limit)")
            ->type_name("N")
            ->check(wholeIn(0, kMostDatasets));
    scanCmd
        ->add_option("--duration", scan.duration,
                     "stop after S seconds, 0.." + OptionValue::limitText(kLongestScanSeconds) + " (default: no limit)")
        ->type_name("S")
        ->check(numberIn(0, kLongestScanSeconds, "s"))
        ->excludes(count);
    scanCmd->add_option("--format", scan.format, "output format: table, csv or jsonl")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"table", "csv", "jsonl"}))
        ->capture_default_str();
    addReferenceOption(scanCmd, scan.z0,
                       "the derived columns (gamma, VSWR, return and mismatch "
                       "loss) and the table's VSWR");
    scanCmd->add_flag("--summary", scan.summary,
                      "at the end, per product: count, min/mean/max and standard deviation of |Z|, "
                      "phase, power and VSWR (on stderr beside CSV or JSON lines)");
    scanCmd->add_flag("--reconnect", scan.reconnect,
                      "when the connection is lost, reconnect with back-off, set the configuration "
                      "again and go on (each gap in the data is reported on stderr)");

    std::string save, apply;
    auto* config = app.add_subcommand("config", "save or apply the instrument's configuration as a property file");
    addCommon(config, common);
    config->footer(footer("kvt2 config " KVT2_EXAMPLE_HOST " --save kvt2.properties"));
    auto* saveOpt =
        config->add_option("--save", save, "write the instrument's configuration to FILE")->type_name("FILE");
    config->add_option("--apply", apply, "set the keys FILE names, keeping the others")
        ->type_name("FILE")
        ->check(CLI::Validator(CLI::ExistingFile).description(""))
        ->excludes(saveOpt);

    PlotOptions plot;
    auto* plotCmd = app.add_subcommand("plot",
                                       "SVG chart of impedance, phase and forward/reflected "
                                       "power over time, from a CSV file or a live scan");
    addCommon(plotCmd, common, false);
    plotCmd->footer(footer("kvt2 plot --input scan.csv --harmonic 2 --output scan.svg", matchedPowerNote));
    plotCmd->add_option("-i,--input", plot.input, "CSV written by 'kvt2 scan --format csv'")
        ->type_name("CSV")
        ->check(CLI::Validator(CLI::ExistingFile).description(""));
    plotCmd->add_option("-o,--output", plot.output, "SVG file to write")->type_name("SVG")->required();
    plotCmd
        ->add_option("--duration", plot.duration,
                     "seconds to scan when a host is given, " + OptionValue::limitText(kShortestPlotSeconds) + ".." +
                         OptionValue::limitText(kLongestPlotSeconds))
        ->type_name("S")
        ->check(numberIn(kShortestPlotSeconds, kLongestPlotSeconds, "s"))
        ->capture_default_str();
    plotCmd->add_option("--fund", plot.fund, "fundamental to plot, by its number 1..3")
        ->type_name("N")
        ->check(wholeIn(1, KVT2_NUM_FUNDAMENTALS))
        ->capture_default_str();
    plotCmd
        ->add_option("--harmonic", plot.harmonic,
                     "harmonic to plot as a multiple of the "
                     "fundamental frequency, 1..5 (1 = the fundamental)")
        ->type_name("M")
        ->check(wholeIn(1, kHighestHarmonic))
        ->capture_default_str();
    plotCmd->add_option("--imd", plot.imd, "intermodulation coefficient to plot, -3..3 (0 = none)")
        ->type_name("K")
        ->check(wholeIn(-kHighestImd, kHighestImd))
        ->capture_default_str();
    plotCmd->add_option("--state", plot.state, "pulse state to plot, 1..4")
        ->type_name("S")
        ->check(wholeIn(1, KVT2_NUM_STATES))
        ->capture_default_str();
    plotCmd->add_option("--title", plot.title, "chart title (default: names the host or the file)");
    auto* smith =
        plotCmd->add_flag("--smith", plot.smith, "a Smith chart of every product instead of the chart over time");
    // the Smith chart draws every product: choosing one makes no sense there
    for (const char* product : {"--fund", "--harmonic", "--imd", "--state"})
        smith->excludes(plotCmd->get_option(product));
    addReferenceOption(plotCmd, plot.z0, "the Smith chart's centre")->needs(smith);
    addConfigOptions(plotCmd, plot.config, "Live scan configuration (with a host; changes only what is given)");

    std::string summaryFile;
    double summaryZ0 = RfLoad::kDefaultZ0;
    auto* summaryCmd =
        app.add_subcommand("summary", "per-product statistics of |Z|, phase, power and VSWR of a saved scan CSV");
    summaryCmd->footer(footer("kvt2 summary scan.csv"));
    summaryCmd->add_option("file", summaryFile, "CSV written by 'kvt2 scan --format csv'")
        ->required()
        ->check(CLI::Validator(CLI::ExistingFile).description(""));
    auto* summaryZ0Opt = addReferenceOption(summaryCmd, summaryZ0,
                                            "VSWR, worked out from R and X (default: the file's vswr column, "
                                            "else 50 ohm)");

#ifdef KVT2_HAVE_SERVE
    ServeOptions serve;
    ConfigOptions serveConfig;
    auto* serveCmd = app.add_subcommand(
        "serve",
        "scan 1 to 4 instruments and serve a live page, JSON, an event stream and Prometheus metrics over HTTP");
    serveCmd->add_option("hosts", serve.hosts, "instrument addresses (1 to 4)")->required();
    serveCmd->add_option("--listen", serve.listen, "ADDR:PORT to serve on (loopback unless you name another)")
        ->capture_default_str();
    serveCmd->add_option("--timeout", serve.timeoutMs, "connect and command time-out in ms (1..600000)")
        ->check(CLI::Range(1, 600000))
        ->capture_default_str();
    serveCmd->add_flag("-q,--quiet", serve.quiet, "no status lines on stderr");
    serveCmd
        ->add_option("--stream-queue", serve.clientQueueEvents,
                     "events held for each event-stream client that falls behind; beyond them "
                     "its oldest are dropped and counted")
        ->check(CLI::Range(std::size_t{1}, std::size_t{100000}))
        ->capture_default_str()
        ->group("Advanced");
    addReferenceOption(serveCmd, serve.z0, "|Gamma|, VSWR and return loss and the Smith chart's centre");
    addConfigOptions(serveCmd, serveConfig, "Configuration (changes only what is given)");
    serveCmd->footer(
        footer("kvt2 serve " KVT2_EXAMPLE_HOST " --freq 13.56M --listen 127.0.0.1:8050",
               "The server has no authentication and is read-only: no request changes an instrument, and "
               "everyone who can reach the address sees the measurements. It listens on 127.0.0.1 unless "
               "--listen names another address. Endpoints: / (live page), /metrics (Prometheus), "
               "/api/instruments, /api/latest, /api/stream (Server-Sent Events), /healthz. A lost instrument "
               "is reconnected with back-off; Ctrl-C stops the scans, disconnects and exits with 130."));
#endif

    auto* sim = app.add_subcommand("sim", "run the instrument simulator (same options as kvt2sim)");
    sim->allow_extras()->prefix_command();
    sim->footer(footer("kvt2 sim --addr 127.0.0.1 --load 25,0"));
    auto* demo = app.add_subcommand("demo", "simulator on loopback plus a short scan (the README's main job)");
    demo->allow_extras()->prefix_command();
    demo->footer(footer("kvt2 demo --seconds 2"));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end here too, with 0
        const int code = app.exit(e);
        return code == kSuccessExit ? kSuccessExit : kUsageExit;
    }

    if (fundInScan->count()) {
        std::fprintf(stderr,
                     "kvt2 scan: --fund is a fundamental's number (kvt2 plot --fund 2); scan takes frequencies with "
                     "--freq HZ\nRun with --help for more information.\n");
        return kUsageExit;
    }

    // The library's diagnostic lines stay out of the results unless asked for.
    if (diagnostics)
        HostProcess::setEnvironment("VELKKVT2_DIAGNOSTICS", "stderr", false);
    else
        HostProcess::setEnvironment("VELKKVT2_DIAGNOSTICS", "off", true);

    if (*sim) return runSibling(argv[0], "kvt2sim", sim->remaining());
    if (*demo) return runSibling(argv[0], "kvt2demo", demo->remaining());

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const int rc = runInterruptibly(common.handle, [&]() -> int {
        if (*info) return cmdInfo(common);
        if (*scanCmd) return cmdScan(common, scan);
        if (*config) return cmdConfig(common, save, apply);
        if (*plotCmd) return cmdPlot(common, plot);
#ifdef KVT2_HAVE_SERVE
        if (*serveCmd) {
            loadConfigFile(serveConfig);
            ServeCommand command(
                serve, [&](Kvt2Session& s) { return wantedConfig(s, serveConfig); }, g_stop);
            return command.run();
        }
#endif
        if (*summaryCmd)
            return cmdSummary(summaryFile, summaryZ0Opt->count() ? std::optional<double>(summaryZ0) : std::nullopt);
        return kFailureExit;
    });
    std::fflush(stdout);
    std::fflush(stderr);
    // A connect given up on at its time-out may still be inside the library:
    // then the process ends without unloading it.
    if (Kvt2Session::connectStillRunning()) std::_Exit(rc);
    kvt2dll_finalize();
    std::fflush(stdout);
    return rc;
}
