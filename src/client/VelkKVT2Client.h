// The library's object for one instrument connection: it owns the transport,
// the device client, the class clients, the poll scanner and the data pool,
// and every exported operation on a handle is one operation of this class.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "VelkKVT2API.h"
#include "client/ConfigLimits.h"
#include "device/HostCfgObj.h"
#include "platform/CriticalSection.h"
#include "platform/ManualEvent.h"
#include "velkcomm/CommRsc.h"

class AvgExObj;
class CCAttnConfig;
class CCAvgExConfig;
class CCComponentInfo;
class CCFeatures;
class CCHostConfig;
class ClientTransport;
class Event;
class KVTClient;
class KVTDataPool;
class PollScanner;
class StdCfgObj;
class StdDataset;
struct StdDatasetHeader;
struct StdMeasurement;
class VCIdentityObj;
class VCPacket;

class VelkKVT2Client {
public:
    // Values the exported interface creates every client with.
    static constexpr int kTcpPort = HostCfgObj::kDefaultPort;
    static_assert(kTcpPort == KVT2_TCP_PORT, "the port the header names is the one the client connects to");
    // Receive buffer of either transport: a whole reply fits.
    static constexpr int kFifoCapacity = CommRsc::kReplyFifoCapacity;
    // The reply time-out of command() never goes below this.
    static constexpr int kMinCmdTimeoutMs = 100000;
    // connect() mode that selects the serial port; any other value is TCP.
    static constexpr int kModeSerial = 1;

    // getStdData() fills at most this many entries.
    static constexpr int kMaxEntries = 48;

    // host: name or dotted address; comPort: number of the serial port
    // ("COM%d") used by connect(kModeSerial); commandTimeout in ms.
    VelkKVT2Client(const char* host, int port, int comPort, int fifoCapacity, int commandTimeout);
    virtual ~VelkKVT2Client();

    VelkKVT2Client(const VelkKVT2Client&) = delete;
    VelkKVT2Client& operator=(const VelkKVT2Client&) = delete;

    // Every operation below returns a status: 1 success, 2 not connected,
    // a protocol code (3..33) from the instrument, or 40 and up for the
    // library's own refusals. None of them throws.
    virtual int connect(int mode);
    virtual int disconnect();
    virtual int getRevision(KVT2_Revision* rev);

    virtual int initAttenuation(KVT_attn* attn);
    virtual int setAttenuation(const KVT_attn* attn);
    virtual int getAttenuation(KVT_attn* attn);

    virtual int initStdConfig(KVT2_StdConfig* hdr, KVT2_Fundamental* funds, KVT2_State* states);
    // numMeasReq receives the number of measurement entries per dataset.
    virtual int setStdConfig(KVT2_StdConfig* hdr, const KVT2_Fundamental* funds, const KVT2_State* states,
                             int* numMeasReq);
    virtual int getStdConfig(KVT2_StdConfig* hdr, KVT2_Fundamental* funds, KVT2_State* states);

    // Takes datasets from the data pool; header receives the latest dataset's
    // header and entries its entries in the order of the configuration (room
    // for kMaxEntries). *numDataSets receives the number of entries.
    virtual int getStdData(int numMeasurements, StdDatasetHeader* header, StdMeasurement* entries, int* numDataSets);

    virtual int setSystemTime(const VCT_datetime* t);
    virtual int getSystemTime(VCT_datetime* t);
    virtual int getSystemInfo(KVT2_SystemInfo* info);

    virtual int startScan(int updateRate);
    virtual int stopScan(int timeoutMs);

    // Opens the socket (or serial port), its communication resource and the
    // device client. Throws on failure, after closing whatever was opened.
    virtual void openTransport(const char* name, int port, int fifoCapacity, bool serial);

    // One raw exchange on the connection with the client's command time-out.
    virtual int command(VCPacket& request, VCPacket& reply);

    // Averaging settings: kept locally and sent with the next setStdConfig.
    int setAvgConfig(const KVT2_AvgConfig* cfg);
    // Reads the instrument's current averaging settings.
    int getAvgConfig(KVT2_AvgConfig* cfg);

    // Puts the library's default standard configuration into the client's
    // configuration object.
    void loadStdDefaults();

    // The configuration checks of setStdConfig, in their order: 1 when the
    // records pass, else the status naming the first violation.
    // minDuration receives the shortest allowed state duration (0 when no
    // fundamental is in the pulsed mode).
    int checkStdConfig(const KVT2_StdConfig* hdr, const KVT2_Fundamental* funds, const KVT2_State* states,
                       uint32_t* minDuration) const;
    static int checkAttenuation(const KVT_attn* attn);

    // Limits of the configuration checks.
    void defaultLimits();
    // Derives the limits from the feature values 1 (minimum frequency),
    // 2 (maximum frequency) and 4 (number of frequencies); fewer than six
    // features give the defaults.
    void applyLimits(int featureCount, const float* featureValues);
    uint32_t minFreq() const { return limits_.minFreq; }
    uint32_t maxFreq() const { return limits_.maxFreq; }
    int maxComponents() const { return limits_.maxComponents; }

    int cmdTimeout() const { return cmdTimeout_; }
    int connMode() const { return connMode_; }
    bool isSetUp() const { return setUpDone_ != 0; }
    // True while the scanner is fetching datasets.
    bool isPolling() const;

    // Waits until the scanner has delivered a dataset into the data pool, at
    // most timeoutMs (-1: no limit); true when the pool holds one. Lets the
    // reader of getStdData sleep instead of asking at a fixed pace.
    bool waitForData(int timeoutMs);

    // Also sets e whenever the scanner has handed datasets to the data pool
    // (once per fetched batch), so that one reader can wait for the data of
    // several connections at once (the API worker). Null removes it; e must
    // outlive the client's scanner or be removed first.
    void setDataNotify(Event* e);
    Event* dataNotify() const { return p_dataNotify_.load(); }

    // The datasets the scanner delivered, oldest first.
    KVTDataPool& dataPool() { return *p_dataPool_; }
    // Datasets wait that getStdData has not taken yet.
    virtual bool hasPendingData();

private:
    // Refuses a null record: 40, also as the calling thread's last system error.
    static int refuseNull();
    // The frame of the operations that talk to the instrument: a null record
    // is refused, the API lock is held, a missing device client or class
    // client (ready() false) gives 2. body() returns the status of the first
    // request that did not succeed, unchanged, or 1. An exception from below
    // ends here: a NAKExc gives its code, any other failureStatus.
    template <class Ready, class Body>
    int guarded(const void* record, int failureStatus, Ready&& ready, Body&& body);

    void setUp();
    void teardown();
    void closeTransport();
    // The transport's device client; null while not connected.
    KVTClient* device() const;
    void readLimits();
    // Copies the current scanner reference out under its lock.
    std::shared_ptr<PollScanner> scanner() const;
    // Takes the entry plan of getStdData from the configuration object.
    void updatePlan();

    // What getStdData looks for: the fundamentals of the configuration last
    // defaulted or set, their measurement modes and the number of states.
    struct EntryPlan {
        int numFunds = 0;
        int measMode[KVT2_NUM_FUNDAMENTALS] = {};
        int numStates = 1;
    };

    // Socket or serial port, communication resource, interface and device
    // client; replaced and dropped under both the API and the state lock.
    std::unique_ptr<ClientTransport> p_transport_;

    char hostAddress_[256];
    int port_;
    int fifoCapacity_;
    int comPort_;
    bool isSerial_;
    std::atomic<int> connMode_;
    int cmdTimeout_;

    std::unique_ptr<VCIdentityObj> p_clientIdentity_;
    std::unique_ptr<VCIdentityObj> p_hostIdentity_;

    mutable CriticalSection apiLock_;
    mutable CriticalSection exchangeLock_;
    // Guards the references to the scanner, the interface and the device
    // client and the entry plan, never an exchange: the data fetch of the API
    // worker and the early close of disconnect() never wait behind a request.
    mutable CriticalSection stateLock_;

    std::unique_ptr<CCAttnConfig> p_attnClient_;
    std::unique_ptr<CCHostConfig> p_hostCfgClient_;
    std::unique_ptr<CCFeatures> p_featuresClient_;
    std::unique_ptr<CCAvgExConfig> p_avgClient_;
    std::unique_ptr<CCComponentInfo> p_compInfoClients_[3];
    std::shared_ptr<PollScanner> p_scanner_;
    std::atomic<int> setUpDone_;

    std::unique_ptr<KVTDataPool> p_dataPool_;
    ManualEvent dataEvent_;
    // Handed to every scanner this client creates; see setDataNotify().
    std::atomic<Event*> p_dataNotify_;
    std::unique_ptr<AvgExObj> p_avgObj_;
    std::unique_ptr<StdCfgObj> p_stdCfgObj_;
    std::unique_ptr<StdDataset> p_workDataset_;
    EntryPlan plan_;

    ConfigLimits limits_;
};
