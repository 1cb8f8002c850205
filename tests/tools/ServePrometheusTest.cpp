// A real Prometheus server (Debian's package) scrapes kvt2 serve, which
// scans two simulated instruments: one with a 25 ohm load (VSWR 2) and one
// with 20 ohm (VSWR 2.5). Its query API returns the VSWR series of both,
// and the README's alert example (docs/prometheus/kvt2-alerts.yml, VSWR
// above 2 for a minute) loads and is pending for the mismatched one only.
// A missing Prometheus fails the test.
#include "TestAddress.h"
#include "WaitUntil.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using Json = nlohmann::json;
constexpr int kServePort = 8050;
constexpr int kPrometheusPort = 9090;

std::string program(const char* name) {
    return std::string(KVT2_BINARY_DIR) + "/" + name;
}

// A folder of its own, removed with everything in it.
struct ScratchDir {
    ScratchDir() {
        char pattern[] = "/tmp/kvt2prometheus.XXXXXX";
        path = mkdtemp(pattern) ? pattern : "";
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

std::string findPrometheus() {
    for (const char* p : {"/usr/bin/prometheus", "/usr/local/bin/prometheus"})
        if (access(p, X_OK) == 0) return p;
    return "";
}

// The result vector of an instant query, or null while there is none.
Json query(httplib::Client& c, const std::string& expr) {
    auto r = c.Get("/api/v1/query", httplib::Params{{"query", expr}}, httplib::Headers{});
    if (!r || r->status != 200) return nullptr;
    Json j = Json::parse(r->body, nullptr, false);
    if (j.is_discarded() || j["status"] != "success" || j["data"]["result"].empty()) return nullptr;
    return j["data"]["result"];
}

}  // namespace

TEST(ServePrometheusTest, PrometheusScrapesTheVswrSeriesAndTheAlertExampleHolds) {
    const std::string prometheus = findPrometheus();
    ASSERT_FALSE(prometheus.empty()) << "Prometheus is missing: scripts/setup installs Debian's prometheus";
    kvt2test::TestAddress matched, mismatched;
    ChildProcess simA({program("kvt2sim"), "--addr", matched.host(), "--load", "25,0", "--noise", "0"});
    ChildProcess simB({program("kvt2sim"), "--addr", mismatched.host(), "--load", "20,0", "--noise", "0"});
    ASSERT_TRUE(simA.waitFor("kvt2sim listening", 10000)) << simA.err();
    ASSERT_TRUE(simB.waitFor("kvt2sim listening", 10000)) << simB.err();
    const std::string listen = matched.host() + ":" + std::to_string(kServePort);
    ChildProcess serve({program("kvt2"), "serve", matched.host(), mismatched.host(), "--listen", listen}, false,
                       {"VELKKVT2_PING=skip"});

    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::filesystem::copy_file(std::string(KVT2_SOURCE_DIR) + "/docs/prometheus/kvt2-alerts.yml",
                               dir.path + "/kvt2-alerts.yml");
    std::ofstream(dir.path + "/prometheus.yml") << "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                                                << "rule_files:\n  - kvt2-alerts.yml\n"
                                                << "scrape_configs:\n  - job_name: kvt2\n    static_configs:\n"
                                                << "      - targets: [\"" << listen << "\"]\n";
    const std::string web = matched.host() + ":" + std::to_string(kPrometheusPort);
    ChildProcess server(
        {prometheus, "--config.file=" + dir.path + "/prometheus.yml", "--storage.tsdb.path=" + dir.path + "/data",
         "--web.listen-address=" + web, "--log.level=warn"},
        true);

    httplib::Client c(matched.host(), kPrometheusPort);
    c.set_connection_timeout(2);
    c.set_read_timeout(10);
    Json series;
    const bool scraped = kvt2test::waitUntil(
        [&] {
            series = query(c, "kvt2_vswr{harmonic=\"1\"}");
            return series.is_array() && series.size() == 2;
        },
        std::chrono::milliseconds(60000));
    ASSERT_TRUE(scraped) << "Prometheus: " << server.out() << "\nserve: " << serve.err();
    for (const Json& s : series) {
        EXPECT_EQ("kvt2", s["metric"]["job"]);
        EXPECT_EQ("13560000", s["metric"]["frequency_hz"]);
        const double vswr = std::stod(s["value"][1].get<std::string>());
        if (s["metric"]["instrument"] == matched.host())
            EXPECT_NEAR(2.0, vswr, 1e-6);
        else
            EXPECT_NEAR(2.5, vswr, 1e-6) << s.dump();
    }
    // the counters are counters to Prometheus: a rate can be taken
    EXPECT_TRUE(kvt2test::waitUntil(
        [&] {
            Json r = query(c, "rate(kvt2_datasets_total[5s]) > 0");
            return r.is_array() && r.size() == 2;
        },
        std::chrono::milliseconds(30000)));

    // the alert example: pending (it needs a minute to fire) for 20 ohm only;
    // the instrument-down rule of the same file may have been pending for a
    // moment while an instrument connected, so only the VSWR alerts count
    Json vswrAlerts;
    ASSERT_TRUE(kvt2test::waitUntil(
        [&] {
            auto r = c.Get("/api/v1/alerts");
            if (!r || r->status != 200) return false;
            vswrAlerts = Json::array();
            const Json all = Json::parse(r->body);
            for (const Json& a : all["data"]["alerts"])
                if (a["labels"]["alertname"] == "Kvt2HighVswr") vswrAlerts.push_back(a);
            return !vswrAlerts.empty();
        },
        std::chrono::milliseconds(30000)));
    ASSERT_EQ(1u, vswrAlerts.size()) << vswrAlerts.dump();
    EXPECT_EQ(mismatched.host(), vswrAlerts[0]["labels"]["instrument"]);
    EXPECT_EQ("pending", vswrAlerts[0]["state"]);
}
