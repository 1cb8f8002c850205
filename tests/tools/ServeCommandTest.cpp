// kvt2 serve as a user runs it, against the simulator with a 25 ohm load
// (VSWR 2 on a 50 ohm line): the metrics, the latest dataset against what
// `kvt2 scan` writes, the event stream (one event per dataset, resuming with
// Last-Event-ID, a stalled client that costs nothing), an instrument that
// goes away and comes back while another is missing, a read-only server
// that treats requests as hostile, argument errors and Ctrl-C. Every
// program is a child process with a time limit.
#include "TestAddress.h"
#include "WaitUntil.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <memory>
#include <netinet/in.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Json = nlohmann::json;
// The server, the Http helper, readStream and the raw socket of the stalled-client test share this
// port. The port-in-use test expects the literal 8050 in the error text, so a new value has to be
// carried there too.
constexpr int kServePort = 8050;
const std::vector<std::string> kEnv{"VELKKVT2_PING=skip"};

std::string program(const char* name) {
    return std::string(KVT2_BINARY_DIR) + "/" + name;
}

// Load 25,0 and noise 0 make the expected numbers exact, so tests can compare to about 1e-6. The
// wait is an EXPECT because gtest's fatal ASSERT needs a function that returns void; after a
// failed start the caller still gets the child process.
std::unique_ptr<ChildProcess> startSim(const std::string& host, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{program("kvt2sim"), "--addr", host, "--load", "25,0", "--noise", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto sim = std::make_unique<ChildProcess>(args);
    EXPECT_TRUE(sim->waitFor("kvt2sim listening", 10000)) << sim->err();
    return sim;
}

// Returns without waiting: the server may not be listening yet, or may exit at once, as the second
// server on a taken port does. Callers have to poll or wait for the exit code themselves.
std::unique_ptr<ChildProcess> startServe(const std::string& listenHost, const std::vector<std::string>& args) {
    std::vector<std::string> argv{program("kvt2"), "serve", "--listen", listenHost + ":" + std::to_string(kServePort)};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>(argv, false, kEnv);
}

// A refused connection, a timeout and any status but 200 all come out as an empty body or a null
// Json, so the helpers can be polled while the server is still starting.
struct Http {
    explicit Http(const std::string& host) : client(host, kServePort) {
        client.set_connection_timeout(2);
        client.set_read_timeout(5);
    }
    // the body of a GET that answered 200, else ""
    std::string get(const std::string& path) {
        auto r = client.Get(path.c_str());
        return r && r->status == 200 ? r->body : "";
    }
    Json json(const std::string& path) {
        const std::string body = get(path);
        // Only an empty body becomes null; a 200 answer that is not JSON throws here and fails the
        // test.
        return body.empty() ? Json() : Json::parse(body);
    }
    httplib::Client client;
};

// The value of one sample line of /metrics ("" when there is none).
std::string metric(const std::string& text, const std::string& nameAndLabels) {
    // The space after the name has to match too, so a name that is only the beginning of a longer
    // one is not taken for it. For "kvt2_dropped_events_total 3" the first 26 characters are
    // compared and "3" is returned. Labels must be given in the order the server writes them.
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, nameAndLabels.size() + 1, nameAndLabels + " ") == 0)
            return line.substr(nameAndLabels.size() + 1);
    return "";
}

// No answer and an index past the end both give "", which equals no state name, so waits on a
// state simply go on.
std::string instrumentState(Http& http, int index) {
    const Json j = http.json("/api/instruments");
    if (!j.is_object() || j["instruments"].size() <= std::size_t(index)) return "";
    return j["instruments"][index]["state"].get<std::string>();
}

// One block of the event stream. An id of 0 means that the block had no id line.
struct Event {
    uint64_t id = 0;
    std::string type, data;
};

// Events of the stream as a client sees them, for `ms` or until `enough`.
std::vector<Event> readStream(const std::string& host, int ms, std::size_t enough,
                              const std::string& lastEventId = "") {
    httplib::Client c(host, kServePort);
    // The deadline in `ms` is looked at only when data arrives; on a silent stream this timeout
    // ends the request instead.
    c.set_read_timeout(10);
    httplib::Headers headers;
    if (!lastEventId.empty()) headers.emplace("Last-Event-ID", lastEventId);
    std::string buffer;
    std::vector<Event> events;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    c.Get("/api/stream", headers, [&](const char* data, size_t len) {
        // Chunks need not end where events do. The rest of an unfinished event stays in the buffer
        // until a later chunk brings the blank line that closes it.
        buffer.append(data, len);
        for (std::size_t blank; (blank = buffer.find("\n\n")) != std::string::npos;) {
            const std::string block = buffer.substr(0, blank);
            buffer.erase(0, blank + 2);
            Event e;
            std::istringstream in(block);
            std::string line;
            while (std::getline(in, line)) {
                if (line.rfind("id: ", 0) == 0) e.id = std::stoull(line.substr(4));
                if (line.rfind("event: ", 0) == 0) e.type = line.substr(7);
                // Several data lines of one block are joined without a line break between them.
                if (line.rfind("data: ", 0) == 0) e.data += line.substr(6);
            }
            // A block without an event line, such as a comment that keeps the connection open, is
            // not counted as an event.
            if (!e.type.empty()) events.push_back(e);
        }
        // The stream has no end of its own: returning false is what makes httplib drop the
        // connection. Complete events of the last chunk are kept, so the result may hold more than
        // `enough`.
        return events.size() < enough && std::chrono::steady_clock::now() < end;
    });
    return events;
}

// Each test starts the server itself, because the options differ. Members are destroyed in reverse
// order, so the server goes before the simulator it is connected to.
class ServeCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ = startSim(addr_.host());
        ASSERT_TRUE(sim_);
    }
    // Returns once the instrument is connected and its first dataset is there, so a test can read
    // measurements without polling again. A failed ASSERT leaves only this function, not the test
    // that called it.
    void startServing(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{addr_.host()};
        args.insert(args.end(), extra.begin(), extra.end());
        serve_ = startServe(addr_.host(), args);
        ASSERT_TRUE(kvt2test::waitUntil([&] { return instrumentState(http_, 0) == "connected"; },
                                        std::chrono::milliseconds(20000)))
            << serve_->err();
        // Without an answer the Json is null, and indexing a null non-const Json creates empty
        // members on the way. The dataset is then null as well and the wait goes on.
        ASSERT_TRUE(kvt2test::waitUntil([&] {
            return !http_.json("/api/latest")["instruments"][0]["dataset"].is_null();
        })) << serve_->err();
    }

    kvt2test::TestAddress addr_;
    std::unique_ptr<ChildProcess> sim_;
    std::unique_ptr<ChildProcess> serve_;
    // Built from addr_, which therefore has to be declared above it.
    Http http_{addr_.host()};
};

}  // namespace

// 25 ohm on a 50 ohm line reflects |25 - 50| / (25 + 50) = 1/3, and (1 + 1/3) / (1 - 1/3) gives
// VSWR 2.
TEST_F(ServeCommandTest, MetricsReportVswrTwoForTheFundamental) {
    startServing();
    const std::string text = http_.get("/metrics");
    const std::string product = "{instrument=\"" + addr_.host() +
                                "\",fund=\"1\",harmonic=\"1\",imd=\"0\",state=\"1\",frequency_hz=\"13560000\"}";
    // Checked first because std::stod throws on the empty string that a missing series returns.
    ASSERT_NE("", metric(text, "kvt2_vswr" + product)) << text;
    EXPECT_NEAR(2.0, std::stod(metric(text, "kvt2_vswr" + product)), 1e-6);
    EXPECT_NEAR(25.0, std::stod(metric(text, "kvt2_resistance_ohms" + product)), 1e-5);
    EXPECT_NEAR(1.0 / 3, std::stod(metric(text, "kvt2_reflection_coefficient_ratio" + product)), 1e-6);
    EXPECT_EQ("1", metric(text, "kvt2_instrument_connected{instrument=\"" + addr_.host() + "\"}"));
    EXPECT_GT(std::stol(metric(text, "kvt2_datasets_total{instrument=\"" + addr_.host() + "\"}")), 0);
    EXPECT_NE(std::string::npos, text.find("# TYPE kvt2_vswr gauge\n"));
    EXPECT_NE(std::string::npos, text.find("# TYPE kvt2_datasets_total counter\n"));
    EXPECT_EQ("ok\n", http_.get("/healthz"));
}

TEST_F(ServeCommandTest, LatestCarriesTheValuesOfScanJsonLines) {
    // The scan has ended before the server starts, so the two are not connected to the simulator
    // at the same time.
    ChildProcess scan({program("kvt2"), "scan", addr_.host(), "--count", "3", "--format", "jsonl", "-q"}, false, kEnv);
    ASSERT_EQ(0, scan.wait(30000)) << scan.err();
    std::istringstream lines(scan.out());
    std::string line, last;
    // Of the datasets scanned only the last line is kept, as one measurement to hold against the
    // served one.
    while (std::getline(lines, line))
        if (!line.empty()) last = line;
    ASSERT_FALSE(last.empty()) << scan.out();
    Json scanned = Json::parse(last);

    startServing();
    Json latest = http_.json("/api/latest");
    const Json& dataset = latest["instruments"][0]["dataset"];
    ASSERT_EQ(1u, dataset["measurements"].size()) << dataset.dump();
    Json served = dataset["measurements"][0];
    // the same fields with the same values; only the time differs
    EXPECT_EQ(dataset["time"], served["time"]);
    scanned.erase("time");
    served.erase("time");
    EXPECT_EQ(scanned, served) << "scan:  " << scanned.dump() << "\nserve: " << served.dump();
    EXPECT_EQ(addr_.host(), latest["instruments"][0]["host"]);
    EXPECT_TRUE(latest["instruments"][0]["connected"].get<bool>());
}

TEST_F(ServeCommandTest, TheStreamSendsOneEventPerDatasetAndResumesWithLastEventId) {
    startServing({"--interval-ms", "20"});
    const std::vector<Event> events = readStream(addr_.host(), 15000, 60);
    std::vector<uint64_t> numbers;
    uint64_t lastId = 0;
    for (const Event& e : events) {
        // Ids are checked across all event types. As lastId starts at 0, an event without an id
        // fails here too.
        EXPECT_GT(e.id, lastId) << "ids rise";
        lastId = e.id;
        // Other events share the id sequence but carry no dataset number. This is why 60 events
        // are read and only 50 datasets required.
        if (e.type != "dataset") continue;
        const Json d = Json::parse(e.data);
        EXPECT_EQ(0, d["instrument"]);
        EXPECT_EQ(1u, d["measurements"].size());
        numbers.push_back(d["number"].get<uint64_t>());
    }
    ASSERT_GE(numbers.size(), 50u);
    // every dataset once: consecutive numbers, none repeated, none left out
    for (std::size_t i = 1; i < numbers.size(); ++i) ASSERT_EQ(numbers[i - 1] + 1, numbers[i]) << i;

    // a client that comes back with the id of an event it saw gets the ones after it
    const std::vector<Event> resumed = readStream(addr_.host(), 10000, 5, std::to_string(lastId - 3));
    // With lastId 62 the header says 59, and the first three events must be 60, 61 and 62: events
    // sent before this connection are replayed from the one after the given id.
    ASSERT_GE(resumed.size(), 3u);
    EXPECT_EQ(lastId - 2, resumed[0].id);
    EXPECT_EQ(lastId - 1, resumed[1].id);
    EXPECT_EQ(lastId, resumed[2].id);
    // a made-up header is no id: the stream just starts
    const std::vector<Event> fresh = readStream(addr_.host(), 10000, 2, "1; DROP");
    ASSERT_FALSE(fresh.empty());
    // Nothing is replayed: the first event is newer than the last one the first client saw.
    EXPECT_GT(fresh[0].id, lastId);
}

TEST_F(ServeCommandTest, AStalledClientNeitherSlowsAcquisitionNorIsServedForever) {
    // Fast datasets and a short queue let the stalled client's queue overflow soon.
    startServing({"--interval-ms", "5", "--stream-queue", "16"});
    // a client that asks for the stream and never reads it
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int small = 4096;
    // Set before connect, so that the connection starts with the small buffer and little data fits
    // in before the server's writes stall.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kServePort);
    inet_pton(AF_INET, addr_.c_str(), &a.sin_addr);
    ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
    // Sent over a plain socket because httplib would read the answer. HTTP/1.1 requires the Host
    // line, whatever its value.
    const std::string request = "GET /api/stream HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(ssize_t(request.size()), send(fd, request.data(), request.size(), 0));
    const std::string key = "{instrument=\"" + addr_.host() + "\"}";
    // -1 means no answer and lies below every real count.
    auto datasets = [&] {
        const std::string v = metric(http_.get("/metrics"), "kvt2_datasets_total" + key);
        return v.empty() ? -1L : std::stol(v);
    };
    // The limit is long because the socket buffers at both ends fill up first; only then do events
    // pile up in the queue and get dropped.
    ASSERT_TRUE(kvt2test::waitUntil(
        [&] {
            const std::string v = metric(http_.get("/metrics"), "kvt2_dropped_events_total");
            return !v.empty() && std::stol(v) > 0;
        },
        std::chrono::milliseconds(60000)))
        << "no event was dropped for the stalled client";
    // acquisition goes on at its pace while the client is stalled
    const long before = datasets();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(kvt2test::waitUntil([&] { return datasets() >= before + 100; }));
    // 100 datasets at 5 ms take about half a second. The 8 seconds leave room for a busy machine
    // and still show an acquisition that waits for the client.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    // Closed only after the measurement, so the client is stalled throughout it.
    close(fd);
    // and the page's own stream still works
    EXPECT_FALSE(readStream(addr_.host(), 10000, 1).empty());
}

TEST_F(ServeCommandTest, ReadOnlyAndHostileRequestsGetFixedAnswers) {
    startServing();
    for (const char* path : {"/api/latest", "/metrics", "/", "/api/stream"}) {
        auto r = http_.client.Post(path, "x", "text/plain");
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(405, r->status) << path;
        EXPECT_EQ("kvt2 serve is read-only\n", r->body);
    }
    // Markup, parent folders, an encoded zero byte and bytes that are not UTF-8. The body is
    // compared as a whole, so no part of the requested path may come back in it.
    for (const char* path : {"/%3Cscript%3Ealert(1)%3C/script%3E", "/../../etc/passwd", "/api/latest/../../x",
                             "/api/instruments%00", "/metrics?x=%FF%FE"}) {
        auto r = http_.client.Get(path);
        ASSERT_TRUE(r) << path;
        if (r->status == 200) {
            EXPECT_STREQ("/metrics?x=%FF%FE", path);  // a query is ignored
            continue;
        }
        EXPECT_EQ(404, r->status) << path;
        EXPECT_EQ("not found\n", r->body) << path;
    }
    auto page = http_.client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ("text/html; charset=utf-8", page->get_header_value("Content-Type"));
    EXPECT_NE("", page->get_header_value("Content-Security-Policy"));
    // the page is whole and loads nothing from elsewhere
    EXPECT_NE(std::string::npos, page->body.find("</html>"));
    EXPECT_FALSE(std::regex_search(page->body, std::regex(R"((src|href)\s*=\s*["']?(https?:)?//)")));
}

TEST_F(ServeCommandTest, ARestartedInstrumentShowsDisconnectedThenConnectedBesideAMissingOne) {
    kvt2test::TestAddress missing;  // nothing listens there
    // Indexes follow the order of the arguments: 0 is the simulator, 1 the address where nobody
    // answers.
    serve_ = startServe(addr_.host(), {addr_.host(), missing.host()});
    const std::string up = "kvt2_instrument_connected{instrument=\"" + addr_.host() + "\"}";
    const std::string gone = "kvt2_instrument_connected{instrument=\"" + missing.host() + "\"}";
    ASSERT_TRUE(
        kvt2test::waitUntil([&] { return instrumentState(http_, 0) == "connected"; }, std::chrono::milliseconds(20000)))
        << serve_->err();
    // Which other state it is in depends on the moment, so only "connected" is ruled out.
    EXPECT_NE("connected", instrumentState(http_, 1));
    EXPECT_EQ("0", metric(http_.get("/metrics"), gone));

    sim_.reset();  // the instrument goes away
    ASSERT_TRUE(kvt2test::waitUntil([&] { return instrumentState(http_, 0) == "disconnected"; },
                                    std::chrono::milliseconds(20000)));
    EXPECT_EQ("0", metric(http_.get("/metrics"), up));
    // Searched by the beginning of the line, because the labels after the instrument do not
    // matter: no VSWR series of this instrument may remain, not even with its last value.
    EXPECT_EQ(std::string::npos, http_.get("/metrics").find("kvt2_vswr{instrument=\"" + addr_.host()))
        << "a lost instrument's products are not reported";

    sim_ = startSim(addr_.host());  // and comes back
    ASSERT_TRUE(
        kvt2test::waitUntil([&] { return instrumentState(http_, 0) == "connected"; }, std::chrono::milliseconds(30000)))
        << serve_->err();
    // Connected is reported before the first new dataset has to be there, so the series gets a
    // wait of its own.
    ASSERT_TRUE(kvt2test::waitUntil(
        [&] { return http_.get("/metrics").find("kvt2_vswr{instrument=\"" + addr_.host()) != std::string::npos; }));
    const std::string text = http_.get("/metrics");
    EXPECT_EQ("1", metric(text, up));
    // The first connection does not count: one loss and one return make 1.
    EXPECT_EQ("1", metric(text, "kvt2_reconnects_total{instrument=\"" + addr_.host() + "\"}"));
    EXPECT_EQ("0", metric(text, gone));
    EXPECT_NE(std::string::npos, serve_->err().find(addr_.host() + " disconnected")) << serve_->err();
}

TEST_F(ServeCommandTest, CtrlCStopsTheScansAndExitsWith130) {
    startServing();
    // 130 is the shell's convention for a program ended by SIGINT, 128 + 2. Here the server has to
    // return it itself after an orderly stop.
    serve_->signal(SIGINT);
    EXPECT_EQ(130, serve_->wait(15000)) << serve_->err();
    // the instrument saw its client leave
    EXPECT_TRUE(sim_->waitFor("link closed", 10000, true)) << sim_->err();
}

TEST(ServeArgumentsTest, ClearErrorsForHostsAndListenAddress) {
    kvt2test::TestAddress addr;
    const std::string h = addr.host();
    // Each case is expected to end with exit code 1 and the given words on stderr; no simulator
    // runs. The five hosts differ by an added digit, so that their number is the complaint and not
    // a repeated name.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{h, h + "1", h + "2", h + "3", h + "4"}, "serve takes 1 to 4 instruments, not 5"},
        {{h, h}, "is named twice"},
        {{"--listen", "localhost:80", h}, "not a numeric IPv4 address"},
        {{"--listen", h + ":99999", h}, "port must be a number 1..65535"},
        {{"--listen", std::string(kvt2test::kDocumentationAddress) + ":8050", h}, "is not an address of this computer"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{program("kvt2"), "serve"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess p(argv, false, kEnv);
        EXPECT_EQ(1, p.wait(15000)) << c.says;
        EXPECT_NE(std::string::npos, p.err().find(c.says)) << p.err();
    }
    // a port in use: a second server on the same address
    auto first = startServe(h, {h});
    // The second server starts only when the first one answers, otherwise either could get the
    // port. /healthz is polled because no instrument will ever be connected here.
    ASSERT_TRUE(kvt2test::waitUntil([&] { return Http(h).get("/healthz") == "ok\n"; })) << first->err();
    auto second = startServe(h, {h});
    EXPECT_EQ(1, second->wait(15000));
    EXPECT_NE(std::string::npos, second->err().find("port 8050 is in use")) << second->err();
    // and the help says what the server is not
    ChildProcess help({program("kvt2"), "serve", "--help"});
    EXPECT_EQ(0, help.wait(10000));
    EXPECT_NE(std::string::npos, help.out().find("no authentication and is read-only"));
    EXPECT_NE(std::string::npos, help.out().find("127.0.0.1:8050"));
}
