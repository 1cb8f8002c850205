// kvt2demo: drives a KVT2 through the library's C interface the way an
// application does. Without an instrument address it starts a simulated
// instrument in this process, on --addr or on the first loopback address
// whose instrument port is free (127.0.0.1, then 127.0.100.1 and up); with an
// instrument address it talks to that one. It prints a short account of what
// it did: each step with its result, and the last dataset of the scan. The
// library's diagnostic lines are off unless -v or VELKKVT2_DIAGNOSTICS asks
// for them.
//
//   kvt2demo [ADDRESS | --addr A] [--seconds N] [-v]
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SimInstrument.h"
#include "StatusMessage.h"
#include "VelkKVT2API.h"

namespace {

// Runs one measurement session from start to finish and turns the outcome into an exit status. The
// command line is settled first, then the target address: either the one given or the one a
// freshly started SimInstrument was bound to, so the rest of the program is the same for both. The
// library calls then follow in order: revision, connect, identify, clock, attenuation, averaging,
// configuration, scan, stop, disconnect. Each checked result passes through failed(), and the
// first failure jumps to the shared ending, which finalizes the library before stopping the
// simulated instrument.
const int kHandle = 0;
const int kOk = KVT2_SUCCESS;
const int kNoData = KVT2_NO_DATA;
const int kInstrumentPort = KVT2_TCP_PORT;
const int kUsageExit = 2;
// The usage text spells out this default and the upper limit below as literals, so a change here
// needs one there too.
const int kDefaultSeconds = 3;
const int kLongestSeconds = 3600;
// The simulated instrument's load and generator, and the configuration set.
const double kLoadOhms = 42.0;
const double kLoadReactanceOhms = 8.0;
const double kForwardPowerW = 250.0;
const uint32_t kUpdateIntervalMs = 250;
const uint32_t kFirstFreqHz = 13560000;
const uint32_t kSecondFreqHz = 2000000;
const uint32_t kAttenuationVoltageDb = 12;
const uint32_t kAttenuationCurrentDb = 6;
const uint32_t kAveragingWindow = 4;
// Loopback addresses tried for the simulated instrument after 127.0.0.1.
const int kSpareLoopbacks = 50;
// How long the hand-out is left alone after it had nothing.
const int kNoDataPollMs = 5;
// The components of the measurement chain that identify themselves.
const int kComponents = 3;

// Prints a failed step and says whether it failed.
bool failed(const char* step, int rc) {
    // Any code other than success counts as a failure, including the no-data code, so the scan
    // loop sorts that one out before calling this.
    if (rc == kOk) return false;
    std::printf("%s failed: 0x%X %s\n", step, static_cast<unsigned>(rc), statusMessage(rc).c_str());
    return true;
}

// Returns the exit status so that a caller can write "return usage()"; the help option ignores it
// and exits with 0.
int usage() {
    std::fprintf(stderr,
                 "usage: kvt2demo [ADDRESS | --addr A] [--seconds N] [-v]\n"
                 "  ADDRESS      an instrument to talk to instead of the simulated one\n"
                 "  --addr A     loopback address for the simulated instrument\n"
                 "               (default: 127.0.0.1, or the next with the instrument port free)\n"
                 "  --seconds N  how long to scan, 1..3600 (default 3)\n"
                 "  -v           show the library's diagnostic lines on stderr\n");
    return kUsageExit;
}

// A whole number from lo to hi, or false.
bool wholeIn(const char* text, long lo, long hi, int& out) {
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would otherwise reject a
    // good number.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // An unmoved end pointer means no digits, as with an empty text, and a leftover character
    // rejects input such as "12x". The range is checked while the value is still a long, so the
    // cast to int below cannot cut it short. On failure out keeps its old value.
    if (end == text || *end != '\0' || errno == ERANGE || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

// Starts the simulated instrument on `wanted`, or on the first loopback
// address whose instrument port can be bound; the address, or "" when none could.
std::string startSimulator(SimInstrument& sim, const std::string& wanted) {
    std::vector<std::string> candidates;
    if (!wanted.empty()) {
        candidates.push_back(wanted);
    } else {
        candidates.push_back("127.0.0.1");
        for (int i = 1; i <= kSpareLoopbacks; ++i) candidates.push_back("127.0.100." + std::to_string(i));
    }
    for (const std::string& a : candidates) {
        try {
            // A start that returns without throwing ends the search and leaves sim running on that
            // address.
            sim.start(a.c_str(), kInstrumentPort);
            return a;
        } catch (...) {
            // port in use there (or not a local address): try the next one
        }
    }
    return {};
}

}  // namespace

// Exit status: 0 when the session completed with at least one measurement, or for help; 1 when a
// step failed or no measurement came; 2 for a rejected command line.
int main(int argc, char** argv) {
    std::string address, simAddress;
    int seconds = kDefaultSeconds;
    bool diagnostics = false;
    for (int i = 1; i < argc; ++i) {
        // An option given last, without its value, fails this test and drops through to the branch
        // for unknown options, which prints the usage. The ++i below consumes the value so that it
        // is not taken for an address on the next pass.
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            if (!wholeIn(argv[++i], 1, kLongestSeconds, seconds)) {
                std::fprintf(stderr, "kvt2demo: --seconds %s: a whole number from 1 to %d\n", argv[i], kLongestSeconds);
                return usage();
            }
        } else if (std::strcmp(argv[i], "--addr") == 0 && i + 1 < argc) {
            simAddress = argv[++i];
            // An empty text stands for "no address wanted" further on, so it cannot be accepted as
            // a value.
            if (simAddress.empty()) return usage();
        } else if (std::strcmp(argv[i], "-v") == 0 || std::strcmp(argv[i], "--diagnostics") == 0) {
            diagnostics = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage();
            return 0;
        } else if (argv[i][0] == '-') {
            return usage();
        } else {
            // With several addresses on the command line the last one wins.
            address = argv[i];
        }
    }

    // The two addresses exclude each other: one names an existing instrument, the other says where
    // to start a simulated one.
    if (!address.empty() && !simAddress.empty()) return usage();

        // Like kvt2: the library's diagnostic lines stay out of the account
        // unless asked for (-v, or VELKKVT2_DIAGNOSTICS set by the caller).
#ifdef _WIN32
    if (diagnostics)
        _putenv_s("VELKKVT2_DIAGNOSTICS", "stderr");
    else if (std::getenv("VELKKVT2_DIAGNOSTICS") == nullptr)
        _putenv_s("VELKKVT2_DIAGNOSTICS", "off");
#else
    // The last argument of setenv decides about overwriting: 1 lets -v replace the caller's
    // setting, 0 leaves an existing one alone. This happens ahead of the first kvt2dll call.
    if (diagnostics)
        setenv("VELKKVT2_DIAGNOSTICS", "stderr", 1);
    else
        setenv("VELKKVT2_DIAGNOSTICS", "off", 0);
#endif

    // Stays null when an instrument address was given, which the ending uses to know whether there
    // is anything to stop.
    std::unique_ptr<SimInstrument> sim;
    if (address.empty()) {
        SimOptions options;
        options.load.resistance = kLoadOhms;
        options.load.reactance = kLoadReactanceOhms;
        options.forwardPowerW = kForwardPowerW;
        sim = std::make_unique<SimInstrument>(options);
        address = startSimulator(*sim, simAddress);
        if (address.empty()) {
            if (simAddress.empty())
                std::printf(
                    "cannot start the simulated instrument: port %d is in use on 127.0.0.1 "
                    "and 127.0.100.1 to 127.0.100.%d (give --addr)\n",
                    kInstrumentPort, kSpareLoopbacks);
            else
                std::printf(
                    "cannot start the simulated instrument on %s:%d (port in use, or not a "
                    "local address?)\n",
                    simAddress.c_str(), kInstrumentPort);
            return 1;
        }
        std::printf("simulator   a KVT2 on %s:%d driving a %.0f%+.0fj ohm load with %.0f W\n", address.c_str(),
                    kInstrumentPort, kLoadOhms, kLoadReactanceOhms, kForwardPowerW);
    }

    // Assume failure; only a pass that reaches the bottom of the block below can change this to 0.
    int status = 1;
    // A block that runs once, so that break from any step leads to the finalize call after it.
    do {
        KVT2_Revision rev;
        if (failed("library revision", kvt2dll_getDLLRevision(&rev))) break;
        std::printf("library     %s %u.%u build %u\n", rev.name, rev.major, rev.minor,
                    static_cast<unsigned>(rev.build));

        if (failed("connect", kvt2dll_connectTCPIP(kHandle, address.c_str(), 0))) break;
        if (failed("instrument revision", kvt2dll_getKVT2Revision(kHandle, &rev))) break;
        std::printf("connected   %s: %s %u.%u build %u\n", address.c_str(), rev.name, rev.major, rev.minor,
                    static_cast<unsigned>(rev.build));

        // A break inside the for loop would leave only that loop, so the failure is carried out in
        // this flag and tested afterwards.
        bool ok = true;
        for (int c = 0; c < kComponents && ok; ++c) {
            KVT2_SystemInfo info;
            std::memset(&info, 0, sizeof info);
            // The component is chosen by a zero-based index, while the printout counts from 1.
            info.component = c;
            ok = !failed("system information", kvt2dll_getSystemInfo(kHandle, &info));
            if (ok)
                std::printf("%s %d: %s, %s, %s\n", c == 0 ? "component  " : "           ", c + 1, info.firstText,
                            info.secondText, info.thirdText);
        }
        if (!ok) break;

        std::time_t now = std::time(nullptr);
        std::tm local{};
#ifdef _WIN32
        localtime_s(&local, &now);
#else
        localtime_r(&now, &local);
#endif
        // The tm fields count years from 1900 and months from 0, so a tm_year of 124 and a tm_mon
        // of 2 become 2024 and 3.
        VCT_datetime clock = {static_cast<uint16_t>(local.tm_year + 1900),
                              static_cast<uint16_t>(local.tm_mon + 1),
                              static_cast<uint16_t>(local.tm_mday),
                              static_cast<uint16_t>(local.tm_hour),
                              static_cast<uint16_t>(local.tm_min),
                              static_cast<uint16_t>(local.tm_sec),
                              0,
                              0};
        if (failed("set clock", kvt2dll_setSystemTime(kHandle, &clock))) break;
        // Reads back into the same variable, so the line printed shows the instrument's answer and
        // not the values sent.
        if (failed("read clock", kvt2dll_getSystemTime(kHandle, &clock))) break;
        std::printf("clock       set to this computer's time, reads %04u-%02u-%02u %02u:%02u:%02u\n", clock.year,
                    clock.month, clock.day, clock.hour, clock.minute, clock.second);

        KVT_attn attn;
        // Filled with defaults first, so that only the fields assigned below differ from them.
        if (failed("attenuation defaults", kvt2dll_initAttenuation(kHandle, &attn))) break;
        attn.IsAuto = 0;
        attn.Voltage = kAttenuationVoltageDb;
        attn.Current = kAttenuationCurrentDb;
        if (failed("set attenuation", kvt2dll_setAttenuation(kHandle, &attn))) break;
        if (failed("read attenuation", kvt2dll_getAttenuation(kHandle, &attn))) break;
        std::printf("attenuation %s: voltage %u dB, current %u dB\n", attn.IsAuto ? "automatic" : "fixed", attn.Voltage,
                    attn.Current);

        KVT2_AvgConfig avg;
        std::memset(&avg, 0, sizeof avg);
        avg.IsEnabled = 1;
        avg.WinSize = kAveragingWindow;
        if (failed("set averaging", kvt2dll_setAvgConfig(kHandle, &avg))) break;

        KVT2_StdConfig hdr;
        KVT2_Fundamental funds[KVT2_NUM_FUNDAMENTALS];
        KVT2_State states[KVT2_NUM_STATES];
        if (failed("configuration defaults", kvt2dll_initStdConfig(kHandle, &hdr, funds, states))) break;
        hdr.NumFunds = 2;
        hdr.DataUpdateRate = kUpdateIntervalMs;
        funds[0].Freq = kFirstFreqHz;
        funds[0].HarmSel[0] = 1;  // second harmonic
        funds[1].Freq = kSecondFreqHz;
        funds[0].IMSel = 1;  // 13.56 MHz +- 2 MHz
        funds[0].IMF2 = 2;
        if (failed("set configuration", kvt2dll_setStdConfig(kHandle, &hdr, funds, states))) break;
        int perDataset = 0;
        kvt2dll_getStdNumMeasurements(kHandle, &perDataset);
        if (failed("read averaging", kvt2dll_getAvgConfig(kHandle, &avg))) break;
        std::printf("configured  %.2f MHz with 2f and %.2f +- %.0f MHz, and %.0f MHz\n", kFirstFreqHz / 1e6,
                    kFirstFreqHz / 1e6, kSecondFreqHz / 1e6, kSecondFreqHz / 1e6);
        std::printf("            %d measurements per dataset, a dataset every %u ms\n", perDataset,
                    static_cast<unsigned>(kUpdateIntervalMs));
        std::printf("averaging   %s, window %u\n", avg.IsEnabled == 1 ? "on" : "off",
                    static_cast<unsigned>(avg.WinSize));

        if (failed("start scan", kvt2dll_startScan(kHandle))) break;
        std::printf("scanning    for %d s ...\n", seconds);
        // Output to a pipe or file is buffered; without the flush this line could appear only
        // after the scan.
        std::fflush(stdout);
        // The steady clock keeps the scan length right even if the computer's time is adjusted
        // meanwhile.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int rows = 0;
        int rc = kOk;
        // the entries of the latest dataset, printed once the scan is over
        std::vector<KVT2_Measurement> latest;
        KVT2_DatasetHeader latestHeader{};
        while (std::chrono::steady_clock::now() < end) {
            KVT2_DatasetHeader h;
            KVT2_Measurement m;
            // Each successful call yields one measurement plus the header of its dataset, so a
            // dataset arrives over several passes.
            rc = kvt2dll_getStdSingleDataset(kHandle, &h, &m);
            if (rc == kNoData) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kNoDataPollMs));
                continue;
            }
            if (rc != kOk) break;
            // A changed timestamp marks the first measurement of a new dataset and drops the
            // previous one: rows stamped A, A, B leave only the B row.
            if (latest.empty() || std::memcmp(&h.timestamp, &latestHeader.timestamp, sizeof h.timestamp) != 0)
                latest.clear();
            latestHeader = h;
            latest.push_back(m);
            ++rows;
        }
        // Having no data on the final poll is a normal way for the loop to end, not a failure.
        if (rc != kOk && rc != kNoData) {
            failed("measurement", rc);
            break;
        }
        if (failed("stop scan", kvt2dll_stopScan(kHandle))) break;
        // Guards against division by zero if no count was obtained. Whole division leaves out an
        // incomplete dataset: 25 rows at 10 each count as 2.
        const int datasets = perDataset > 0 ? rows / perDataset : 0;
        // The time is split as decimal digits hhmmss: 134507 gives 13, 45 and 07.
        const unsigned t = latestHeader.timestamp.time;
        std::printf("scanned     %d measurements (%d datasets) in %d s; the last one, of %02u:%02u:%02u:\n\n", rows,
                    datasets, seconds, t / 10000, t / 100 % 100, t % 100);
        // The column widths match the row format below, so change both together.
        std::printf("  fund harm imd state |Z| ohm  phase   R ohm   X ohm     P W  Pfwd W Prefl W\n");
        for (const KVT2_Measurement& m : latest)
            std::printf("  %4u %4u %3d %5u %7.2f %6.2f %7.2f %7.2f %7.2f %7.2f %7.2f\n", m.fund, m.harmonic, m.imdOrder,
                        m.state, m.impedance, m.phase, m.resistance, m.reactance, m.power, m.forwardPower,
                        m.reflectedPower);
        std::printf("\n");
        if (failed("disconnect", kvt2dll_disconnect(kHandle))) break;
        std::printf("done        scan stopped, disconnected\n");
        status = rows > 0 ? 0 : 1;
    } while (false);

    // Runs after success and failure alike, and before the simulated instrument stops, so the
    // library is finished with it by then.
    if (failed("finalize", kvt2dll_finalize())) status = 1;
    if (sim) sim->stop();
    return status;
}
