// kvt2demo: drives a KVT2 through the library's C interface the way an
// application does. Without an instrument address it starts a simulated
// instrument in this process, on --addr or on the first loopback address
// whose instrument port is free (127.0.0.1, then 127.0.100.1 and up); with an
// instrument address it talks to that one.
//
//   kvt2demo [ADDRESS | --addr A] [--seconds N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SimInstrument.h"
#include "VelkKVT2API.h"

namespace {

const int kHandle = 0;
const int kOk = KVT2_SUCCESS;
const int kNoData = KVT2_NO_DATA;

std::string message(int code) {
    KVT2_ErrorInfo info;
    std::memset(&info, 0, sizeof info);
    info.code = code;
    kvt2dll_getLastError(&info);
    return info.text;
}

// Prints a failed step and says whether it failed.
bool failed(const char* step, int rc) {
    if (rc == kOk) return false;
    std::printf("%s failed: 0x%X %s\n", step, static_cast<unsigned>(rc), message(rc).c_str());
    return true;
}

int usage() {
    std::fprintf(stderr,
                 "usage: kvt2demo [ADDRESS | --addr A] [--seconds N]\n"
                 "  ADDRESS      an instrument to talk to instead of the simulated one\n"
                 "  --addr A     loopback address for the simulated instrument\n"
                 "               (default: 127.0.0.1, or the next with the instrument port free)\n"
                 "  --seconds N  how long to scan (default 3)\n");
    return 2;
}

// Starts the simulated instrument on `wanted`, or on the first loopback
// address whose instrument port can be bound; the address, or "" when none could.
std::string startSimulator(SimInstrument& sim, const std::string& wanted) {
    std::vector<std::string> candidates;
    if (!wanted.empty()) {
        candidates.push_back(wanted);
    } else {
        candidates.push_back("127.0.0.1");
        for (int i = 1; i <= 50; ++i) candidates.push_back("127.0.100." + std::to_string(i));
    }
    for (const std::string& a : candidates) {
        try {
            sim.start(a.c_str(), KVT2_TCP_PORT);
            return a;
        } catch (...) {
            // port in use there (or not a local address): try the next one
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    std::string address, simAddress;
    int seconds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
            if (seconds < 1 || seconds > 3600) return usage();
        } else if (std::strcmp(argv[i], "--addr") == 0 && i + 1 < argc) {
            simAddress = argv[++i];
            if (simAddress.empty()) return usage();
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage();
            return 0;
        } else if (argv[i][0] == '-') {
            return usage();
        } else {
            address = argv[i];
        }
    }

    if (!address.empty() && !simAddress.empty()) return usage();

    std::unique_ptr<SimInstrument> sim;
    if (address.empty()) {
        SimOptions options;
        options.load.resistance = 42.0;
        options.load.reactance = 8.0;
        options.forwardPowerW = 250.0;
        sim = std::make_unique<SimInstrument>(options);
        address = startSimulator(*sim, simAddress);
        if (address.empty()) {
            if (simAddress.empty())
                std::printf(
                    "cannot start the simulated instrument: port %d is in use on 127.0.0.1 "
                    "and 127.0.100.1 to 127.0.100.50 (give --addr)\n",
                    KVT2_TCP_PORT);
            else
                std::printf(
                    "cannot start the simulated instrument on %s:%d (port in use, or not a "
                    "local address?)\n",
                    simAddress.c_str(), KVT2_TCP_PORT);
            return 1;
        }
        std::printf("simulated instrument on %s:%d\n", address.c_str(), KVT2_TCP_PORT);
    }

    int status = 1;
    do {
        KVT2_Revision rev;
        if (failed("library revision", kvt2dll_getDLLRevision(&rev))) break;
        std::printf("library    %s %u.%u build %u\n", rev.name, rev.major, rev.minor, static_cast<unsigned>(rev.build));

        std::printf("connecting to %s ...\n", address.c_str());
        if (failed("connect", kvt2dll_connectTCPIP(kHandle, address.c_str(), 0))) break;

        if (failed("instrument revision", kvt2dll_getKVT2Revision(kHandle, &rev))) break;
        std::printf("instrument %s %u.%u build %u\n", rev.name, rev.major, rev.minor, static_cast<unsigned>(rev.build));

        for (int c = 0; c < 3; ++c) {
            KVT2_SystemInfo info;
            std::memset(&info, 0, sizeof info);
            info.component = c;
            if (failed("system information", kvt2dll_getSystemInfo(kHandle, &info))) break;
            std::printf("component %d: %s | %s | %s\n", c, info.firstText, info.secondText, info.thirdText);
        }

        std::time_t now = std::time(nullptr);
        std::tm local{};
#ifdef _WIN32
        localtime_s(&local, &now);
#else
        localtime_r(&now, &local);
#endif
        VCT_datetime clock = {static_cast<uint16_t>(local.tm_year + 1900),
                              static_cast<uint16_t>(local.tm_mon + 1),
                              static_cast<uint16_t>(local.tm_mday),
                              static_cast<uint16_t>(local.tm_hour),
                              static_cast<uint16_t>(local.tm_min),
                              static_cast<uint16_t>(local.tm_sec),
                              0,
                              0};
        if (failed("set clock", kvt2dll_setSystemTime(kHandle, &clock))) break;
        if (failed("read clock", kvt2dll_getSystemTime(kHandle, &clock))) break;
        std::printf("instrument clock %04u-%02u-%02u %02u:%02u:%02u.%03u\n", clock.year, clock.month, clock.day,
                    clock.hour, clock.minute, clock.second, clock.millisecond);

        KVT_attn attn;
        if (failed("attenuation defaults", kvt2dll_initAttenuation(kHandle, &attn))) break;
        attn.IsAuto = 0;
        attn.Voltage = 12;
        attn.Current = 6;
        if (failed("set attenuation", kvt2dll_setAttenuation(kHandle, &attn))) break;
        if (failed("read attenuation", kvt2dll_getAttenuation(kHandle, &attn))) break;
        std::printf("attenuation auto %u, voltage %u dB, current %u dB, reset delay %u\n", attn.IsAuto, attn.Voltage,
                    attn.Current, attn.ResetDelay);

        KVT2_AvgConfig avg;
        std::memset(&avg, 0, sizeof avg);
        avg.IsEnabled = 1;
        avg.WinSize = 4;
        if (failed("set averaging", kvt2dll_setAvgConfig(kHandle, &avg))) break;

        KVT2_StdConfig hdr;
        KVT2_Fundamental funds[3];
        KVT2_State states[4];
        if (failed("configuration defaults", kvt2dll_initStdConfig(kHandle, &hdr, funds, states))) break;
        hdr.NumFunds = 2;
        hdr.DataUpdateRate = 250;
        funds[0].Freq = 13560000;
        funds[0].HarmSel[0] = 1;  // second harmonic
        funds[1].Freq = 2000000;
        funds[0].IMSel = 1;  // 13.56 MHz +- 2 MHz
        funds[0].IMF2 = 2;
        if (failed("set configuration", kvt2dll_setStdConfig(kHandle, &hdr, funds, states))) break;
        int perDataset = 0;
        kvt2dll_getStdNumMeasurements(kHandle, &perDataset);
        std::printf("measurements per dataset: %d\n", perDataset);
        if (failed("read averaging", kvt2dll_getAvgConfig(kHandle, &avg))) break;
        std::printf("averaging %s, window %u\n", avg.IsEnabled == 1 ? "on" : "off", static_cast<unsigned>(avg.WinSize));

        if (failed("start scan", kvt2dll_startScan(kHandle))) break;
        std::printf("\n%-9s %4s %4s %4s %5s %9s %8s %8s %9s %9s %9s %9s %9s %9s\n", "time", "fund", "harm", "imd",
                    "state", "V", "I", "phase", "|Z| ohm", "R ohm", "X ohm", "P W", "Pfwd W", "Prefl W");
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int rows = 0;
        int rc = kOk;
        while (std::chrono::steady_clock::now() < end) {
            KVT2_DatasetHeader h;
            KVT2_Measurement m;
            rc = kvt2dll_getStdSingleDataset(kHandle, &h, &m);
            if (rc == kNoData) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (rc != kOk) break;
            unsigned t = h.timestamp.time;
            std::printf("%02u:%02u:%02u  %4u %4u %4d %5u %9.3f %8.4f %8.2f %9.3f %9.3f %9.3f %9.3f %9.3f %9.3f\n",
                        t / 10000, t / 100 % 100, t % 100, m.fund, m.harmonic, m.imdOrder, m.state, m.voltage,
                        m.current, m.phase, m.impedance, m.resistance, m.reactance, m.power, m.forwardPower,
                        m.reflectedPower);
            ++rows;
        }
        if (rc != kOk && rc != kNoData) {
            failed("measurement", rc);
            break;
        }
        std::printf("%d measurements in %d s\n\n", rows, seconds);
        if (failed("stop scan", kvt2dll_stopScan(kHandle))) break;
        if (failed("disconnect", kvt2dll_disconnect(kHandle))) break;
        status = rows > 0 ? 0 : 1;
    } while (false);

    if (failed("finalize", kvt2dll_finalize())) status = 1;
    if (sim) sim->stop();
    return status;
}
