// A stand-in instrument client for the API layer's own tests: scripted
// statuses, recorded calls, datasets fed by the test, and a gate that holds
// an operation open so tests can disconnect underneath it.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "client/VelkKVT2Client.h"
#include "device/StdDataset.h"
#include "platform/Event.h"
#include "platform/Exc.h"

class FakeClient : public VelkKVT2Client {
public:
    explicit FakeClient(int connectStatus = 1, std::atomic<int>* liveCount = nullptr)
        : VelkKVT2Client("127.0.0.1", 10050, 0, 10000, 0), connectStatus_(connectStatus), p_live_(liveCount) {
        if (p_live_) ++*p_live_;
    }
    ~FakeClient() override {
        if (p_live_) --*p_live_;
        if (onDestroy) onDestroy();
    }

    int connect(int mode) override {
        lastMode = mode;
        return connectStatus_;
    }
    int disconnect() override {
        ++disconnects;
        return 1;
    }
    int getRevision(KVT2_Revision* rev) override {
        ++revisionCalls;
        waitAtGate();
        std::memset(rev, 0, sizeof *rev);
        std::strcpy(rev->name, "FAKE");
        return opStatus;
    }
    int initStdConfig(KVT2_StdConfig* hdr, KVT2_Fundamental*, KVT2_State*) override {
        hdr->NumFunds = 1;
        return opStatus;
    }
    int setStdConfig(KVT2_StdConfig* hdr, const KVT2_Fundamental*, const KVT2_State*, int* numMeasReq) override {
        ++setStdCalls;
        lastSetRate = hdr->DataUpdateRate;
        if (opStatus == 1) *numMeasReq = numMeasReply;
        return opStatus;
    }
    int startScan(int updateRate) override {
        lastStartRate = updateRate;
        return opStatus;
    }
    int stopScan(int timeoutMs) override {
        lastStopTimeout = timeoutMs;
        return opStatus;
    }

    // The worker's fetch: the next queued dataset, if any.
    int getStdData(int numMeasurements, StdDatasetHeader* header, StdMeasurement* entries, int* numDataSets) override {
        if (gateFetches.load()) waitAtGate();
        struct Done {
            std::atomic<int>& n;
            ~Done() { ++n; }
        } done{fetchesDone};
        std::lock_guard<std::mutex> g(dataMutex_);
        ++fetches;
        if (throwOnFetch == 1) throw Exc("fetch exploded");
        if (throwOnFetch == 2) throw 42;
        lastFetchCount = numMeasurements;
        if (queue_.empty()) return 23;
        Dataset d = queue_.front();
        queue_.erase(queue_.begin());
        *header = d.header;
        std::copy(d.entries.begin(), d.entries.end(), entries);
        *numDataSets = static_cast<int>(d.entries.size());
        return 1;
    }

    struct Dataset {
        StdDatasetHeader header{};
        std::vector<StdMeasurement> entries;
    };
    // Like a scanner's delivery: the dataset is queued, then the reader
    // waiting for data (the worker's event) is woken.
    void queue(const Dataset& d) {
        {
            std::lock_guard<std::mutex> g(dataMutex_);
            queue_.push_back(d);
        }
        if (Event* e = dataNotify()) e->set();
    }
    size_t queued() {
        std::lock_guard<std::mutex> g(dataMutex_);
        return queue_.size();
    }
    // The queue stands for the data pool.
    bool hasPendingData() override { return queued() > 0; }

    // Gate: while closed, getRevision (and with gateFetches the worker's
    // fetch) waits inside the call.
    void closeGate() {
        std::lock_guard<std::mutex> g(gateMutex_);
        gateOpen_ = false;
    }
    // Notifies under the lock: the released operation may drop the last
    // reference to this object as soon as it runs.
    void openGate() {
        std::lock_guard<std::mutex> g(gateMutex_);
        gateOpen_ = true;
        gateCv_.notify_all();
    }
    bool waitUntilInside(int ms) {
        std::unique_lock<std::mutex> g(gateMutex_);
        return gateCv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return inside_; });
    }

    // Runs as the object goes: lets a test act at the moment a disconnect
    // drops the client.
    std::function<void()> onDestroy;

    std::atomic<int> opStatus{1};
    std::atomic<int> numMeasReply{1};
    std::atomic<int> lastMode{-1};
    std::atomic<int> disconnects{0};
    std::atomic<int> revisionCalls{0};
    std::atomic<int> setStdCalls{0};
    std::atomic<uint32_t> lastSetRate{0};
    std::atomic<int> lastStartRate{-1};
    std::atomic<int> lastStopTimeout{-1};
    std::atomic<int> fetches{0};
    // Fetches that have returned; with gateFetches on, a fetch waits at the
    // gate before it starts.
    std::atomic<int> fetchesDone{0};
    std::atomic<bool> gateFetches{false};
    // 1: the fetch throws a library exception, 2: something else.
    std::atomic<int> throwOnFetch{0};
    std::atomic<int> lastFetchCount{0};

private:
    void waitAtGate() {
        std::unique_lock<std::mutex> g(gateMutex_);
        inside_ = true;
        gateCv_.notify_all();
        gateCv_.wait_for(g, std::chrono::seconds(10), [&] { return gateOpen_; });
        inside_ = false;
    }

    int connectStatus_;
    std::atomic<int>* p_live_;
    std::mutex dataMutex_;
    std::vector<Dataset> queue_;
    std::mutex gateMutex_;
    std::condition_variable gateCv_;
    bool gateOpen_ = true;
    bool inside_ = false;
};
