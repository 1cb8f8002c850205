#include "ServeCommand.h"

#include "EventStream.h"
#include "MetricsText.h"
#include "ServeJson.h"
#include "ServePage.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

// A stream with nothing to say sends a comment this often, so that a client
// that went away is noticed and proxies keep the connection open.
constexpr auto kKeepAlive = std::chrono::seconds(5);
// Events that come within this time of each other go to a client in one
// write: the page redraws at most ten times a second anyway.
constexpr auto kGather = std::chrono::milliseconds(50);
// What a browser may do with the page: run its own inline script and style,
// talk to this server, and nothing else.
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'; "
    "img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

void common(httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
}

}  // namespace

struct ServeCommand::Server {
    Server(const ServeOptions& o) : events(o.historyEvents, o.clientQueueEvents) {}
    EventStream events;
    std::vector<std::unique_ptr<InstrumentMonitor>> monitors;
    httplib::Server http;
    std::thread listener;
};

ServeCommand::ServeCommand(ServeOptions options, InstrumentMonitor::ConfigRule rule, const std::atomic<bool>& stop)
    : options_(std::move(options)),
      listen_(ListenAddress::parse(options_.listen)),
      rule_(std::move(rule)),
      stop_(stop) {
    if (options_.hosts.empty() || options_.hosts.size() > kMaxInstruments)
        throw std::runtime_error("serve takes 1 to " + std::to_string(kMaxInstruments) + " instruments, not " +
                                 std::to_string(options_.hosts.size()));
    std::set<std::string> seen;
    for (const std::string& h : options_.hosts)
        if (!seen.insert(h).second) throw std::runtime_error("serve: instrument " + h + " is named twice");
}

ServeCommand::~ServeCommand() = default;

std::vector<InstrumentMonitor::Status> ServeCommand::statuses() const {
    std::vector<InstrumentMonitor::Status> out;
    for (const auto& m : server_->monitors) out.push_back(m->status());
    return out;
}

int ServeCommand::run() {
    listen_.probe();
    server_ = std::make_unique<Server>(options_);
    Server& s = *server_;
    const double z0 = options_.z0;

    httplib::Server& http = s.http;
    http.set_keep_alive_timeout(5);
    http.set_read_timeout(5);
    http.set_write_timeout(5);
    http.set_payload_max_length(4096);  // nothing here takes a body
    // enough threads for the allowed streams and a few plain requests beside them
    http.new_task_queue = [] { return new httplib::ThreadPool(kMaxStreamClients + 8); };

    http.Get("/", [](const httplib::Request&, httplib::Response& res) {
        common(res);
        res.set_header("Content-Security-Policy", kPagePolicy);
        res.set_header("Referrer-Policy", "no-referrer");
        const std::string_view page = ServePage::text();
        res.set_content(page.data(), page.size(), "text/html; charset=utf-8");
    });
    http.Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
        common(res);
        res.set_content("ok\n", "text/plain; charset=utf-8");
    });
    http.Get("/metrics", [this, z0](const httplib::Request&, httplib::Response& res) {
        common(res);
        res.set_content(MetricsText::render(statuses(), z0, server_->events.dropped(), server_->events.clients()),
                        "text/plain; version=0.0.4; charset=utf-8");
    });
    http.Get("/api/instruments", [this, z0](const httplib::Request&, httplib::Response& res) {
        common(res);
        res.set_content(ServeJson::instruments(statuses(), z0), "application/json");
    });
    http.Get("/api/latest", [this, z0](const httplib::Request&, httplib::Response& res) {
        common(res);
        res.set_content(ServeJson::latest(statuses(), z0), "application/json");
    });
    http.Get("/api/stream", [this](const httplib::Request& req, httplib::Response& res) {
        common(res);
        EventStream& events = server_->events;
        if (events.clients() >= kMaxStreamClients) {
            res.status = 503;
            res.set_header("Retry-After", "10");
            res.set_content("too many event-stream clients\n", "text/plain; charset=utf-8");
            return;
        }
        // a header the client made up: a number we gave, or nothing
        const auto last = EventStream::parseLastEventId(req.get_header_value("Last-Event-ID"));
        std::shared_ptr<ClientQueue> queue = events.subscribe(last);
        res.set_header("X-Accel-Buffering", "no");
        res.set_chunked_content_provider(
            "text/event-stream",
            [queue, first = true](size_t, httplib::DataSink& sink) mutable {
                if (first) {
                    // how soon the browser comes back after losing the stream
                    first = false;
                    static const std::string hello = "retry: 2000\n: kvt2 serve\n\n";
                    return sink.write(hello.data(), hello.size());
                }
                const auto batch = queue->take(kKeepAlive, kGather);
                if (queue->closed()) return false;
                std::string text;
                for (const auto& e : batch) text += *e;
                if (text.empty()) text = ": keep-alive\n\n";
                return sink.write(text.data(), text.size());
            },
            [this, queue](bool) { server_->events.unsubscribe(queue); });
    });
    // Read-only: whatever would change something is refused, on every path.
    const auto refuse = [](const httplib::Request&, httplib::Response& res) {
        common(res);
        res.status = 405;
        res.set_header("Allow", "GET, HEAD");
        res.set_content("kvt2 serve is read-only\n", "text/plain; charset=utf-8");
    };
    http.Post(".*", refuse);
    http.Put(".*", refuse);
    http.Patch(".*", refuse);
    http.Delete(".*", refuse);
    // The request's path is not echoed: a fixed text for whatever is not here.
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        common(res);
        if (res.status == 404) res.set_content("not found\n", "text/plain; charset=utf-8");
    });
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content("internal error\n", "text/plain; charset=utf-8");
    });

    if (!http.bind_to_port(listen_.host(), listen_.port()))
        throw std::runtime_error("cannot listen on " + listen_.text());

    for (std::size_t i = 0; i < options_.hosts.size(); ++i) {
        InstrumentMonitor::Settings settings;
        settings.index = static_cast<int>(i);
        settings.host = options_.hosts[i];
        settings.timeoutMs = options_.timeoutMs;
        settings.verbose = !options_.quiet;
        InstrumentMonitor::Callbacks callbacks;
        const std::string host = settings.host;
        callbacks.dataset = [this, z0, host](int index, const std::shared_ptr<const MeasuredDataset>& d) {
            server_->events.publish("dataset", ServeJson::dataset(index, host, *d, z0));
        };
        callbacks.stateChanged = [this](int index) {
            server_->events.publish("state", ServeJson::instrument(server_->monitors[index]->status()));
        };
        s.monitors.push_back(std::make_unique<InstrumentMonitor>(settings, rule_, callbacks, stop_));
    }
    for (auto& m : s.monitors) m->start();
    s.listener = std::thread([&http] { http.listen_after_bind(); });
    if (!options_.quiet) {
        std::fprintf(stderr, "kvt2 serve: http://%s/ (no authentication, read-only)\n", listen_.text().c_str());
        if (!listen_.loopback())
            std::fprintf(stderr,
                         "kvt2 serve: listening on %s, not loopback: everyone who reaches it sees the "
                         "measurements\n",
                         listen_.text().c_str());
    }

    while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));

    // Streams end first (their threads belong to the server), then the server,
    // then the scans, each of which disconnects its instrument.
    s.events.close();
    http.stop();
    if (s.listener.joinable()) s.listener.join();
    for (auto& m : s.monitors) m->join();
    return 130;
}
