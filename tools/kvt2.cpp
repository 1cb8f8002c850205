// kvt2: the command line of a KVT2 instrument. It reads the instrument's
// identity and settings, applies a configuration, streams measurements as a
// table, CSV or JSON lines, saves and applies configuration files, plots a
// scan as SVG, and starts the simulator or the demo. Everything goes through
// the library's exported C functions.
#include "ConfigFile.h"
#include "HostProcess.h"
#include "Kvt2Session.h"
#include "MeasurementWriter.h"
#include "SvgPlot.h"
#include "VelkKVT2API.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSuccess = KVT2_STATUS_BASE + 1;
constexpr int kNoData = KVT2_STATUS_BASE + 23;

volatile std::sig_atomic_t g_interrupted = 0;

// Where results go. The library writes its diagnostic lines to standard
// output; the tool moves those to standard error so that what it prints on
// standard output (CSV, JSON lines, a property file) stays clean.
std::FILE* g_out = stdout;

void onSignal(int) { g_interrupted = 1; }

struct Common {
  std::string host;
  int handle = 0;
  int timeoutMs = 2000;
  bool quiet = false;
};

void addCommon(CLI::App* cmd, Common& c, bool hostRequired = true) {
  auto* host = cmd->add_option("host", c.host, "instrument address (IPv4 or host name)");
  if (hostRequired) host->required();
  cmd->add_option("--handle", c.handle, "library handle 0..3")->check(CLI::Range(0, 3));
  cmd->add_option("--timeout", c.timeoutMs, "command time-out in ms")->check(CLI::Range(1, 600000));
  cmd->add_flag("-q,--quiet", c.quiet, "no status lines on stderr");
}

std::string text(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

InstrumentConfig readConfig(Kvt2Session& s) {
  InstrumentConfig cfg;
  Kvt2Session::check("getStdConfig",
                     kvt2dll_getStdConfig(s.handle(), &cfg.std, cfg.funds, cfg.states));
  Kvt2Session::check("getAttenuation", kvt2dll_getAttenuation(s.handle(), &cfg.attn));
  Kvt2Session::check("getAvgConfig", kvt2dll_getAvgConfig(s.handle(), &cfg.avg));
  cfg.hasStd = cfg.hasAttn = cfg.hasAvg = true;
  return cfg;
}

// Starts from the library's defaults (the library wants them fetched before
// every set) and the instrument's current attenuation and averaging.
InstrumentConfig defaultConfig(Kvt2Session& s) {
  InstrumentConfig cfg;
  Kvt2Session::check("initStdConfig",
                     kvt2dll_initStdConfig(s.handle(), &cfg.std, cfg.funds, cfg.states));
  Kvt2Session::check("getAttenuation", kvt2dll_getAttenuation(s.handle(), &cfg.attn));
  Kvt2Session::check("getAvgConfig", kvt2dll_getAvgConfig(s.handle(), &cfg.avg));
  return cfg;
}

int applyConfig(Kvt2Session& s, InstrumentConfig& cfg) {
  if (cfg.hasAttn) Kvt2Session::check("setAttenuation", kvt2dll_setAttenuation(s.handle(), &cfg.attn));
  if (cfg.hasAvg) Kvt2Session::check("setAvgConfig", kvt2dll_setAvgConfig(s.handle(), &cfg.avg));
  Kvt2Session::check("setStdConfig", kvt2dll_setStdConfig(s.handle(), &cfg.std, cfg.funds, cfg.states));
  int n = 0;
  kvt2dll_getStdNumMeasurements(s.handle(), &n);
  return n;
}

void printConfig(const InstrumentConfig& cfg) {
  std::fprintf(g_out, "%s", ConfigFile::format(cfg).c_str());
}

int cmdInfo(const Common& c) {
  Kvt2Session s(c.handle, !c.quiet);
  s.connect(c.host, c.timeoutMs);
  KVT2_Revision rev{};
  Kvt2Session::check("getKVT2Revision", kvt2dll_getKVT2Revision(s.handle(), &rev));
  std::fprintf(g_out, "revision: %s %u.%u build %u\n", text(rev.name, sizeof rev.name).c_str(),
              unsigned(rev.major), unsigned(rev.minor), unsigned(rev.build));
  for (int component = 0; component < 3; ++component) {
    KVT2_SystemInfo info{};
    info.component = component;
    Kvt2Session::check("getSystemInfo", kvt2dll_getSystemInfo(s.handle(), &info));
    std::fprintf(g_out, "component %d: %s | %s | %s\n", component + 1,
                text(info.firstText, sizeof info.firstText).c_str(),
                text(info.secondText, sizeof info.secondText).c_str(),
                text(info.thirdText, sizeof info.thirdText).c_str());
  }
  VCT_datetime clock{};
  Kvt2Session::check("getSystemTime", kvt2dll_getSystemTime(s.handle(), &clock));
  std::fprintf(g_out, "clock: %04u-%02u-%02u %02u:%02u:%02u.%03u%03u\n", unsigned(clock.year),
              unsigned(clock.month), unsigned(clock.day), unsigned(clock.hour),
              unsigned(clock.minute), unsigned(clock.second), unsigned(clock.millisecond),
              unsigned(clock.microsecond));
  printConfig(readConfig(s));
  s.disconnect();
  return 0;
}

struct ScanOptions {
  std::string configFile;
  std::vector<unsigned> funds;
  std::vector<unsigned> harmonics;
  unsigned rate = 0;
  long count = -1;
  double duration = -1;
  std::string format = "table";
};

// Streams measurements until the count, the duration or Ctrl-C; returns how
// many were written.
long streamMeasurements(Kvt2Session& s, const ScanOptions& o, MeasurementWriter& out) {
  using Clock = std::chrono::steady_clock;
  auto deadline = o.duration >= 0
                      ? Clock::now() + std::chrono::microseconds(long(o.duration * 1e6))
                      : Clock::time_point::max();
  long written = 0;
  out.begin();
  s.startScan();
  while (!g_interrupted && (o.count < 0 || written < o.count) && Clock::now() < deadline) {
    KVT2_DatasetHeader header{};
    KVT2_Measurement m{};
    int status = kvt2dll_getStdSingleDataset(s.handle(), &header, &m);
    if (status == kNoData) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    Kvt2Session::check("getStdSingleDataset", status);
    out.write(header, m);
    ++written;
  }
  out.end();
  s.stopScan();
  return written;
}

void configureForScan(Kvt2Session& s, const ScanOptions& o, bool verbose) {
  InstrumentConfig cfg = defaultConfig(s);
  if (!o.configFile.empty())
    ConfigFile::apply(ConfigFile::parse(ConfigFile::readFile(o.configFile)), cfg);
  if (!o.funds.empty()) {
    if (o.funds.size() > 3) throw std::runtime_error("--fund: at most three fundamentals");
    cfg.std.NumFunds = static_cast<uint32_t>(o.funds.size());
    for (size_t i = 0; i < o.funds.size(); ++i) {
      cfg.funds[i].Freq = o.funds[i];
      for (uint32_t& f : cfg.funds[i].StateFreq) f = o.funds[i];
    }
  }
  if (!o.harmonics.empty()) {
    for (KVT2_Fundamental& f : cfg.funds) {
      for (uint32_t& h : f.HarmSel) h = 0;
      for (unsigned k : o.harmonics) f.HarmSel[k - 1] = 1;
    }
  }
  if (o.rate) cfg.std.DataUpdateRate = o.rate;
  int n = applyConfig(s, cfg);
  if (verbose) std::fprintf(stderr, "configured: %d measurements per dataset\n", n);
}

int cmdScan(const Common& c, const ScanOptions& o) {
  MeasurementWriter::Format format;
  if (!MeasurementWriter::parseFormat(o.format, format))
    throw std::runtime_error("--format: table, csv or jsonl");
  Kvt2Session s(c.handle, !c.quiet);
  s.connect(c.host, c.timeoutMs);
  configureForScan(s, o, !c.quiet);
  MeasurementWriter out(g_out, format, HostProcess::isTerminal(g_out));
  long n = streamMeasurements(s, o, out);
  if (!c.quiet) std::fprintf(stderr, "%ld measurements%s\n", n, g_interrupted ? " (interrupted)" : "");
  s.disconnect();
  return 0;
}

int cmdConfig(const Common& c, const std::string& save, const std::string& apply) {
  if (save.empty() == apply.empty()) throw std::runtime_error("config: give --save FILE or --apply FILE");
  Kvt2Session s(c.handle, !c.quiet);
  s.connect(c.host, c.timeoutMs);
  if (!save.empty()) {
    ConfigFile::writeFile(save, ConfigFile::format(readConfig(s)));
    if (!c.quiet) std::fprintf(stderr, "saved %s\n", save.c_str());
  } else {
    InstrumentConfig cfg = defaultConfig(s);
    ConfigFile::apply(ConfigFile::parse(ConfigFile::readFile(apply)), cfg);
    int n = applyConfig(s, cfg);
    if (!c.quiet) std::fprintf(stderr, "applied %s: %d measurements per dataset\n", apply.c_str(), n);
  }
  s.disconnect();
  return 0;
}

struct PlotOptions {
  std::string input, output, title = "KVT2 scan";
  int fund = 1, harmonic = 1, imd = 0, state = 1;
  double duration = 5;
};

int cmdPlot(const Common& c, const PlotOptions& p) {
  std::string csv;
  if (!p.input.empty()) {
    csv = ConfigFile::readFile(p.input);
  } else if (!c.host.empty()) {
    std::FILE* tmp = std::tmpfile();
    if (!tmp) throw std::runtime_error("cannot create a temporary file");
    {
      Kvt2Session s(c.handle, !c.quiet);
      s.connect(c.host, c.timeoutMs);
      ScanOptions o;
      o.duration = p.duration;
      MeasurementWriter out(tmp, MeasurementWriter::Format::Csv, false);
      streamMeasurements(s, o, out);
      s.disconnect();
    }
    std::rewind(tmp);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0) csv.append(buf, n);
    std::fclose(tmp);
  } else {
    throw std::runtime_error("plot: give --input CSV or a host to scan");
  }
  auto samples = SvgPlot::fromCsv(csv, p.fund, p.harmonic, p.imd, p.state);
  ConfigFile::writeFile(p.output, SvgPlot::render(samples, p.title));
  if (!c.quiet) std::fprintf(stderr, "wrote %s (%zu samples)\n", p.output.c_str(), samples.size());
  return 0;
}

// Runs a program that sits next to this one (kvt2sim, kvt2demo) with the
// given arguments; an argument vector, never a shell.
int runSibling(const char* self, const char* program, const std::vector<std::string>& args) {
  return HostProcess::run(HostProcess::programFile(HostProcess::programDirectory(self), program), args);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"kvt2: drive a KVT2 RF instrument through VelkKVT2API"};
  app.require_subcommand(1);

  Common common;
  auto* info = app.add_subcommand("info", "revision, identity texts, clock, attenuation, averaging and configuration");
  addCommon(info, common);

  ScanOptions scan;
  auto* scanCmd = app.add_subcommand("scan", "apply a configuration, scan and stream measurements");
  addCommon(scanCmd, common);
  scanCmd->add_option("--config", scan.configFile, "property file with StdCfg./Attn./AvgEx. keys")
      ->check(CLI::ExistingFile);
  scanCmd->add_option("--fund", scan.funds, "fundamental frequency in Hz (up to three)")
      ->check(CLI::Range(1u, 4000000000u));
  scanCmd->add_option("--harmonics", scan.harmonics, "harmonics to measure, 1..4 (e.g. --harmonics 1 2)")
      ->check(CLI::Range(1u, 4u));
  scanCmd->add_option("--rate", scan.rate, "data update rate")->check(CLI::Range(2u, 600000u));
  auto* count = scanCmd->add_option("--count", scan.count, "stop after N measurements")->check(CLI::NonNegativeNumber);
  scanCmd->add_option("--duration", scan.duration, "stop after S seconds")
      ->check(CLI::NonNegativeNumber)->excludes(count);
  scanCmd->add_option("--format", scan.format, "table, csv or jsonl")
      ->check(CLI::IsMember({"table", "csv", "jsonl"}));

  std::string save, apply;
  auto* config = app.add_subcommand("config", "save or apply the instrument's configuration as a property file");
  addCommon(config, common);
  auto* saveOpt = config->add_option("--save", save, "write the configuration to FILE");
  config->add_option("--apply", apply, "apply the configuration in FILE")->check(CLI::ExistingFile)->excludes(saveOpt);

  PlotOptions plot;
  auto* plotCmd = app.add_subcommand("plot", "SVG chart of impedance, phase and forward/reflected power over time");
  addCommon(plotCmd, common, false);
  plotCmd->add_option("-i,--input", plot.input, "CSV written by 'kvt2 scan --format csv'")->check(CLI::ExistingFile);
  plotCmd->add_option("-o,--output", plot.output, "SVG file to write")->required();
  plotCmd->add_option("--duration", plot.duration, "seconds to scan when a host is given")->check(CLI::PositiveNumber);
  plotCmd->add_option("--fund", plot.fund, "fundamental to plot")->check(CLI::Range(1, 3));
  plotCmd->add_option("--harmonic", plot.harmonic, "harmonic to plot (1 = fundamental)")->check(CLI::Range(1, 5));
  plotCmd->add_option("--imd", plot.imd, "intermodulation order to plot")->check(CLI::Range(-3, 3));
  plotCmd->add_option("--state", plot.state, "pulse state to plot")->check(CLI::Range(1, 4));
  plotCmd->add_option("--title", plot.title, "chart title");

  auto* sim = app.add_subcommand("sim", "run the instrument simulator (same options as kvt2sim)");
  sim->allow_extras()->prefix_command();
  auto* demo = app.add_subcommand("demo", "simulator on loopback plus a short scan (the README's main job)");
  demo->allow_extras()->prefix_command();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }

  g_out = HostProcess::separateDiagnostics();
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  int rc = 1;
  try {
    if (*info) rc = cmdInfo(common);
    else if (*scanCmd) rc = cmdScan(common, scan);
    else if (*config) rc = cmdConfig(common, save, apply);
    else if (*plotCmd) rc = cmdPlot(common, plot);
    else if (*sim) rc = runSibling(argv[0], "kvt2sim", sim->remaining());
    else if (*demo) rc = runSibling(argv[0], "kvt2demo", demo->remaining());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvt2: %s\n", e.what());
    rc = 1;
  }
  kvt2dll_finalize();
  std::fflush(g_out);
  return rc;
}
