// Base of the acquisition thread of one instrument connection: it owns the
// class clients acquisition needs (supervisor, acquisition control, standard
// and calibration configuration, averaging) and delivers datasets to the
// owning client's data pool. PollScanner derives from it and does the polling.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/CriticalSection.h"
#include "platform/Thread.h"
#include "velkcomm/VCConnectionObj.h"

class AvgExObj;
class CCAvgExConfig;
class CCDAQ;
class CCStdCalConfig;
class CCStdTrkConfig;
class CCSupervisor;
class Event;
class KVTClient;
class KVTDataPool;
class KVTDataset;
class ManualEvent;
class StdCfgObj;
struct StdDatasetHeader;
struct StdMeasurement;

class Scanner : public Thread {
public:
    // Acquisition modes (supervisor class attribute 1).
    static constexpr int kModeCal = 1;
    static constexpr int kModeStd = 5;
    // Reply buffer of the acquisition control client.
    static constexpr int kDaqReplyBufSize = 26000;
    // The connection record the owning client opens the protocol connection
    // with: replies of up to 26000 bytes, no heartbeats.
    static constexpr uint16_t kConnReplySize = 26000;
    static constexpr uint16_t kConnParam2 = 1000;

    // deviceClient, outPool, outEvent and exchangeLock are not owned.
    Scanner(KVTClient* deviceClient, CriticalSection* exchangeLock, KVTDataPool* outPool, ManualEvent* outEvent);
    ~Scanner() override;

    // Copies cfg into the object the next poll run sends (calibration
    // configuration for mode 1, else the standard one) and empties outPool.
    virtual void setConfig(int mode, const StdCfgObj& cfg);
    // Reads the instrument's current configuration of the mode's class into
    // cfg. cfg is written only when the read succeeded; the status is returned.
    virtual int readConfig(int mode, StdCfgObj& cfg);
    virtual void setThreshold(int n);
    // Reads the instrument's averaging object; true when that worked.
    virtual bool readAvgConfig();
    // Copies avg into the averaging object the next poll run sends.
    virtual void setAveraging(const AvgExObj& avg);
    virtual void getAveraging(AvgExObj& avg);

    // Like every scanner operation that returns an int: a status, 1 when
    // it worked, 0 (e_vcerrUnknown) when it failed.
    virtual int prepare() = 0;
    virtual void requestStop() = 0;
    virtual bool startPolling(int mode, int intervalMs) = 0;
    // 1 once the run has ended, 0 when it did not end within timeoutMs.
    virtual int stopPolling(int timeoutMs) = 0;
    virtual bool isPolling() = 0;
    // A copy of the entry of the latest dataset with the given key; harmonic
    // is a selection (HarmonicNumbering), 0 for the fundamental itself.
    // False when there is none.
    virtual bool findEntry(int fund, int harmonic, int imdOrder, int state, StdMeasurement* out) = 0;
    // 1 and a copy of the latest dataset's header, or 23 (no data) when it
    // has no entries (out is then not written).
    virtual int getHeader(StdDatasetHeader* out) = 0;

    // Puts ds into outPool when it has entries; sets outEvent once outPool
    // holds threshold datasets.
    virtual void deliverDataset(KVTDataset& ds);
    virtual void pushDataset(KVTDataset& ds);
    // Also sets e (besides outEvent) when datasets have reached outPool:
    // after each delivery, and after the hand-over of each fetched batch, so
    // that one reader can wait for the datasets of several connections at
    // once. Null removes it; e must outlive the scanner or be removed first.
    void setDeliveryNotify(Event* e) { p_deliveryNotify_.store(e); }
    // Writes the averaging object to the instrument and applies it (method 1):
    // the first status that is not 1, or 0 without an averaging client.
    virtual int sendAvgConfig();
    virtual void reloadAvgConfig();

    void getConnRecord(VCT_conn& conn) const { conn = conn_; }
    int mode() const { return mode_; }

protected:
    virtual void endPoll() = 0;
    // Sets the delivery notification, if there is one.
    void notifyDelivery();
    virtual bool pollStd() = 0;
    virtual bool pollCal() = 0;

    KVTClient* p_deviceClient_;
    CriticalSection* p_exchangeLock_;
    KVTDataPool* p_outPool_;
    ManualEvent* p_outEvent_;
    std::atomic<Event*> p_deliveryNotify_;
    std::unique_ptr<CCSupervisor> p_supervisor_;
    std::unique_ptr<CCDAQ> p_daqControl_;
    std::unique_ptr<CCStdTrkConfig> p_trkConfig_;
    std::unique_ptr<CCStdCalConfig> p_calConfig_;
    std::unique_ptr<CCAvgExConfig> p_avgConfig_;
    std::atomic<bool> avgAvailable_;
    std::atomic<int> mode_;
    int threshold_;
    VCT_conn conn_;
    CriticalSection lock_;
};
