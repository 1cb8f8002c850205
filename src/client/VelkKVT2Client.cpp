// Connect, configuration, scanning and the other operations of one instrument connection.
#include "client/VelkKVT2Client.h"
#include "platform/Diagnostics.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/CCAttnConfig.h"
#include "client/CCAvgExConfig.h"
#include "client/CCComponentInfo.h"
#include "client/CCFeatures.h"
#include "client/CCHostConfig.h"
#include "client/KVT2Status.h"
#include "client/PollScanner.h"
#include "device/AttnCfgObj.h"
#include "device/AvgExObj.h"
#include "device/ComponentInfoObj.h"
#include "device/KVTCInt.h"
#include "device/KVTClient.h"
#include "device/KVTDataPool.h"
#include "device/StdCfgObj.h"
#include "device/StdDataset.h"
#include "platform/CriticalSection.h"
#include "platform/IOExc.h"
#include "platform/InetAddress.h"
#include "platform/ManualEvent.h"
#include "platform/SerialPort.h"
#include "platform/Socket.h"
#include "platform/SysUtil.h"
#include "platform/SystemError.h"
#include "velkcomm/NAKExc.h"
#include "velkcomm/SerialPortCommRsc.h"
#include "velkcomm/SocketCommRsc.h"
#include "velkcomm/VCIdentityObj.h"
#include "velkcomm/VCStatus.h"
#include "velkcomm/VCTime.h"
#include "platform/TextCopy.h"

// getStdData: a header or entry buffer is missing.
static constexpr int kStatusNoBuffer = e_vcerrParamRange;

// Limits of the configuration records.
static constexpr uint8_t kAllowedAttens[] = {0, 6, 12, 18, 24, 30};
static constexpr uint8_t kAllowedResetDelays[] = {1, 2, 4, 10, 20, 40, 100};
static constexpr uint32_t kMaxAvgWinSize = 15;
static constexpr uint32_t kMaxPulseSyncDelay = 500000;
static constexpr uint32_t kMinUpdateRate = 2;
static constexpr uint32_t kMinUpdateRateSerial = 20;
static constexpr uint32_t kMaxUpdateRate = 600000;
static constexpr uint64_t kMaxMeasurements = 20;
static constexpr uint32_t kMaxStateTime = 500000;
static constexpr uint32_t kMinPulsePeriod = 20;
static constexpr uint32_t kMaxPulsePeriod = 1000000;
static constexpr uint32_t kDetFilter0MinFreq = 1000000;
static constexpr uint32_t kMaxDetFilter = 3;
static constexpr uint32_t kMaxMeasMode = 2;
static constexpr uint32_t kPulsedMode = 2;
static constexpr uint32_t kMaxTrackingMode = 1;
static constexpr uint32_t kMaxViTrackSel = 2;
static constexpr uint32_t kMaxIMSel = 3;
static constexpr double kMaxINoise = 0.1;
static constexpr float kMaxVNoise = 5.0f;
static constexpr uint32_t kStateMargin = 5;
static constexpr int kNumHarmSel = sizeof(KVT2_Fundamental::HarmSel) / sizeof(KVT2_Fundamental::HarmSel[0]);

// Library defaults of the standard configuration.
static constexpr uint32_t kDefaultFreq = 13560000;
static constexpr float kDefaultVNoise = 2.5f;
static constexpr float kDefaultINoise = 0.03f;
static constexpr int32_t kDefaultViTrackSel = 1;
static constexpr int32_t kDefaultTrackingMode = 1;
static constexpr int32_t kStdDefaultsUpdateRate = 10;
static constexpr uint8_t kDefaultAvgWindow = 3;
static constexpr int32_t kDefaultPulseSyncDelay = 2400;
static constexpr int32_t kDefaultStateDelay = 10;
static constexpr int32_t kDefaultStateSpacing = 110;
static constexpr int32_t kDefaultStateDur = 100;
static constexpr int32_t kDefaultStateFrames = 1;

// The data pool holds 100 images of a dataset of 255 entries.
static constexpr int kPoolImages = 100;
static constexpr int kPoolDatasetEntries = 255;
// Time the instrument is given after the TCP connection is opened.
static constexpr int kSettleAfterConnectMs = 1000;
static constexpr int kRestartPollingTimeoutMs = 1000;
static constexpr int kComponents = 3;
static constexpr int kLimitComponent = 3;
static constexpr int kFeaturesForLimits = 6;
static constexpr size_t kFirstTextMin = 2;
static constexpr size_t kThirdTextMin = 9;
static const char* const kUnavailable = "Unavailable";
static const char* const kSocketRscName = "ClientSock";
// Line parameters of the serial link: 115200 baud, 8 data bits, no parity,
// one stop bit, no flow control.
static constexpr int kSerialBaud = 115200;
static constexpr int kSerialDataBits = 8;
static constexpr int kSerialParity = 0;
static constexpr int kSerialStopBits = 0;
static constexpr int kSerialHandshake = 0;

// Detection filter time: the shortest state duration a filter allows.
static uint32_t filterTime(uint32_t detFilter) {
    switch (detFilter) {
        case 1:
            return 16;
        case 2:
            return 131;
        case 3:
            return 1048;
        default:
            return 2;
    }
}

static bool isOneOf(uint8_t v, const uint8_t* list, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (list[i] == v) return true;
    return false;
}

static int countBits(uint32_t v) {
    int n = 0;
    for (; v != 0; v &= v - 1) ++n;
    return n;
}

// A feature value (float) as an unsigned integer, truncated; out of range
// values are clamped instead of overflowing.
static uint32_t featureToU32(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967295.0f) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}

static void fundToRecord(const StdCfgFund& in, KVT2_Fundamental* out) {
    out->Freq = in.Freq;
    out->FundSel = 1;
    for (int k = 1; k <= kNumHarmSel; ++k) out->HarmSel[k - 1] = (in.HarmSel >> k) & 1u;
    out->IMF2 = in.IMF2;
    out->IMSel = in.IMSel;
    out->DetFilter = static_cast<uint32_t>(in.DetFilter);
    out->vNoiseLevel = in.vNoiseLevel;
    out->iNoiseLevel = in.iNoiseLevel;
    out->viTrackSel = static_cast<uint32_t>(in.viTrackSel);
    out->MeasMode = static_cast<uint32_t>(in.MeasMode);
    out->TrackingMode = static_cast<uint32_t>(in.TrackingMode);
    if (out->MeasMode == kPulsedMode) {
        for (int j = 0; j < KVT2_NUM_STATES; ++j) out->StateFreq[j] = in.StateFreq[j];
    } else {
        out->StateFreq[0] = in.Freq;
        for (int j = 1; j < KVT2_NUM_STATES; ++j) out->StateFreq[j] = 0;
    }
}

static void recordToFund(const KVT2_Fundamental& in, StdCfgFund* out) {
    out->Freq = in.Freq;
    uint16_t mask = 0;
    for (int k = 1; k <= kNumHarmSel; ++k)
        if (in.HarmSel[k - 1] == 1) mask = static_cast<uint16_t>(mask | (1u << k));
    out->HarmSel = mask;
    out->IMF2 = static_cast<uint8_t>(in.IMF2 & 0xFF);
    out->IMSel = static_cast<uint8_t>(in.IMSel & 0xFF);
    out->DetFilter = static_cast<int32_t>(in.DetFilter);
    out->vNoiseLevel = in.vNoiseLevel;
    out->iNoiseLevel = in.iNoiseLevel;
    out->viTrackSel = static_cast<int32_t>(in.viTrackSel);
    out->MeasMode = static_cast<int32_t>(in.MeasMode);
    out->TrackingMode = static_cast<int32_t>(in.TrackingMode);
    if (in.MeasMode == kPulsedMode) {
        for (int j = 0; j < KVT2_NUM_STATES; ++j) out->StateFreq[j] = in.StateFreq[j];
    } else {
        out->StateFreq[0] = in.Freq;
        for (int j = 1; j < KVT2_NUM_STATES; ++j) out->StateFreq[j] = 0;
    }
}

VelkKVT2Client::VelkKVT2Client(const char* host, int port, int comPort, int fifoCapacity, int commandTimeout)
    : hostAddress_(),
      port_(port),
      fifoCapacity_(fifoCapacity),
      comPort_(comPort),
      isSerial_(false),
      connMode_(0),
      cmdTimeout_(commandTimeout > kMinCmdTimeoutMs ? commandTimeout : kMinCmdTimeoutMs),
      p_clientIdentity_(new VCIdentityObj()),
      p_hostIdentity_(new VCIdentityObj()),
      p_apiLock_(new CriticalSection()),
      p_exchangeLock_(new CriticalSection()),
      p_stateLock_(new CriticalSection()),
      setUpDone_(0),
      p_dataPool_(new KVTDataPool()),
      p_dataEvent_(new ManualEvent()),
      p_dataNotify_(nullptr),
      p_avgObj_(new AvgExObj()),
      p_stdCfgObj_(new StdCfgObj()),
      p_workDataset_(new StdDataset(kPoolDatasetEntries)),
      plan_(),
      minFreq_(kDefaultMinFreq),
      maxFreq_(kDefaultMaxFreq),
      maxComponents_(kDefaultMaxComponents) {
    copyText(hostAddress_, sizeof(hostAddress_), host ? host : "");

    VCT_identity id;
    VCIdentityObj::libraryIdentity(id);
    p_clientIdentity_->setRecord(id);
    p_hostIdentity_->setDefaults();

    p_dataPool_->allocate(kPoolImages *
                          (StdDataset::kImageHeaderSize + StdDataset::kImageRecordSize * kPoolDatasetEntries));
    loadStdDefaults();
    p_avgObj_->setEnabled(false);
    p_avgObj_->setMode(0);
    p_avgObj_->setWinSize(1);
    defaultLimits();
}

VelkKVT2Client::~VelkKVT2Client() {
    try {
        teardown();
        closeTransport();
    } catch (...) {}
    p_dataPool_->release();
}

// ---------------------------------------------------------------- connection

int VelkKVT2Client::connect(int mode) {
    connMode_ = mode;
    int result = e_vcerrNotConnected;
    CSLock api(*p_apiLock_);
    if (p_deviceClient_) return e_vcerrNotConnected;
    try {
        if (mode == kModeSerial) {
            char name[32];
            std::snprintf(name, sizeof(name), "COM%d", comPort_);
            openTransport(name, 0, kFifoCapacity, true);
        } else {
            openTransport(hostAddress_, port_, fifoCapacity_, false);
        }
        setUp();
        result = e_vcerrSuccess;
        readLimits();
    } catch (const NAKExc& e) {
        result = e.code();
    } catch (...) {
        result = e_vcerrUnknown;
    }
    return result;
}

void VelkKVT2Client::openTransport(const char* name, int port, int fifoCapacity, bool serial) {
    isSerial_ = serial;
    CSLock api(*p_apiLock_);
    if (p_deviceClient_) {
        // The class clients and the scanner use the device client: they go first.
        teardown();
        closeTransport();
    }
    try {
        std::unique_ptr<KVTCInt> interface;
        if (serial) {
            std::unique_ptr<SerialPort> port(new SerialPort(name, fifoCapacity, fifoCapacity));
            // The port is opened with the line parameters before the resource
            // starts reading it; a port that is not open carries nothing.
            if (port->open(kSerialBaud, kSerialDataBits, kSerialParity, kSerialStopBits, kSerialHandshake) != 1)
                throw IOExc("serial port open failed");
            std::unique_ptr<SerialPortCommRsc> rsc(new SerialPortCommRsc(port.get(), name, fifoCapacity));
            rsc->setFrameWake(true);
            interface.reset(new KVTCInt(rsc.get()));
            CSLock state(*p_stateLock_);
            p_serialPort_ = std::move(port);
            p_serialRsc_ = std::move(rsc);
            p_interface_ = std::move(interface);
        } else {
            InetAddress address = InetAddress::getByName(name);
            std::unique_ptr<Socket> socket(new Socket(address, port));
            std::unique_ptr<SocketCommRsc> rsc(new SocketCommRsc(socket.get(), fifoCapacity, kSocketRscName));
            rsc->setFrameWake(true);
            interface.reset(new KVTCInt(rsc.get()));
            {
                CSLock state(*p_stateLock_);
                p_socket_ = std::move(socket);
                p_socketRsc_ = std::move(rsc);
                p_interface_ = std::move(interface);
            }
            sleepMs(kSettleAfterConnectMs);
        }
        p_interface_->open();
        std::unique_ptr<KVTClient> client(new KVTClient(p_interface_.get()));
        client->setIdentity(p_clientIdentity_->record());
        CSLock state(*p_stateLock_);
        p_deviceClient_ = std::move(client);
    } catch (...) {
        closeTransport();
        throw;
    }
}

void VelkKVT2Client::setUp() {
    if (setUpDone_.load() != 0 || !p_deviceClient_) return;
    try {
        p_hostIdentity_->setDefaults();

        std::shared_ptr<PollScanner> scanner(
            new PollScanner(p_deviceClient_.get(), p_exchangeLock_.get(), p_dataPool_.get(), p_dataEvent_.get()));
        {
            // Read under the lock, so a notification set meanwhile reaches
            // either this scanner here or through setDataNotify().
            CSLock state(*p_stateLock_);
            scanner->setDeliveryNotify(p_dataNotify_.load());
            p_scanner_ = scanner;
        }

        VCT_conn conn;
        scanner->getConnRecord(conn);
        int status = p_deviceClient_->connect(conn);
        if (status != e_vcerrSuccess) throw NAKExc(static_cast<uint8_t>(status));
        VCT_identity host;
        std::memset(&host, 0, sizeof(host));
        status = p_deviceClient_->queryHostIdentity(host);
        if (status != e_vcerrSuccess) throw NAKExc(static_cast<uint8_t>(status));
        p_hostIdentity_->setRecord(host);

        p_attnClient_.reset(new CCAttnConfig(p_deviceClient_.get(), p_exchangeLock_.get()));
        p_hostCfgClient_.reset(new CCHostConfig(p_deviceClient_.get(), p_exchangeLock_.get()));
        p_featuresClient_.reset(new CCFeatures(p_deviceClient_.get(), p_exchangeLock_.get()));
        p_avgClient_.reset(new CCAvgExConfig(p_deviceClient_.get(), p_exchangeLock_.get()));

        // The instrument clock follows the computer's; a refusal is no reason
        // to give up the connection.
        try {
            VCT_datetime now;
            std::memset(&now, 0, sizeof(now));
            localDateTimeNow(&now);
            CCHostConfig clock(p_deviceClient_.get(), p_apiLock_.get());
            clock.setClock(&now);
            p_featuresClient_->read();
        } catch (...) {}

        scanner->prepare();
        scanner->start();

        // The component clients share the exchange lock: they are used while
        // the scanner polls.
        for (int i = 0; i < kComponents; ++i)
            p_compInfoClients_[i].reset(new CCComponentInfo(p_deviceClient_.get(), i + 1, p_exchangeLock_.get()));
        setUpDone_.store(1);
    } catch (...) {
        p_attnClient_.reset();
        p_hostCfgClient_.reset();
        p_featuresClient_.reset();
        p_avgClient_.reset();
        teardown();
        throw;
    }
}

void VelkKVT2Client::readLimits() {
    try {
        CCComponentInfo component(p_deviceClient_.get(), kLimitComponent, p_apiLock_.get());
        component.read();
    } catch (...) {}
    try {
        p_featuresClient_.reset(new CCFeatures(p_deviceClient_.get(), p_apiLock_.get()));
        p_featuresClient_->read();
        float values[kFeaturesForLimits];
        for (int k = 1; k <= kFeaturesForLimits; ++k) values[k - 1] = p_featuresClient_->value(k);
        applyLimits(p_featuresClient_->count(), values);
    } catch (...) {
        defaultLimits();
    }
}

void VelkKVT2Client::applyLimits(int featureCount, const float* featureValues) {
    if (featureCount < kFeaturesForLimits || featureValues == nullptr) {
        defaultLimits();
        return;
    }
    uint32_t lo = featureToU32(featureValues[0]);
    if (lo == 0 || lo < kDefaultMinFreq) lo = kDefaultMinFreq;
    uint32_t hi = featureToU32(featureValues[1]);
    if (hi == 0 || hi > kDefaultMaxFreq) hi = kDefaultMaxFreq;
    uint32_t comps = featureToU32(featureValues[3]);
    minFreq_ = lo;
    maxFreq_ = hi;
    maxComponents_ = comps > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(comps);
}

void VelkKVT2Client::defaultLimits() {
    minFreq_ = kDefaultMinFreq;
    maxFreq_ = kDefaultMaxFreq;
    maxComponents_ = kDefaultMaxComponents;
}

int VelkKVT2Client::disconnect() {
    // A request that is waiting for an instrument that does not answer holds
    // the API lock for up to its whole time-out: closing the interface first
    // makes it fail at once, so the disconnect does not wait behind it.
    {
        CSLock state(*p_stateLock_);
        if (p_interface_) {
            try {
                p_interface_->close();
            } catch (...) {}
        }
    }
    CSLock api(*p_apiLock_);
    if (!p_deviceClient_) return e_vcerrNotConnected;
    teardown();
    closeTransport();
    return e_vcerrSuccess;
}

void VelkKVT2Client::teardown() {
    CSLock api(*p_apiLock_);
    if (p_deviceClient_ && p_interface_) {
        try {
            p_interface_->close();
        } catch (...) {}
    }
    std::shared_ptr<PollScanner> scanner;
    {
        CSLock state(*p_stateLock_);
        scanner = std::move(p_scanner_);
        p_scanner_.reset();
    }
    if (scanner) {
        scanner->requestStop();
        scanner->stop();
    }
    p_attnClient_.reset();
    p_hostCfgClient_.reset();
    p_featuresClient_.reset();
    p_avgClient_.reset();
    for (auto& c : p_compInfoClients_) c.reset();
    scanner.reset();
    setUpDone_.store(0);
}

void VelkKVT2Client::closeTransport() {
    CSLock api(*p_apiLock_);
    std::unique_ptr<KVTClient> client;
    std::unique_ptr<KVTCInt> interface;
    std::unique_ptr<SocketCommRsc> socketRsc;
    std::unique_ptr<Socket> socket;
    std::unique_ptr<SerialPortCommRsc> serialRsc;
    std::unique_ptr<SerialPort> serialPort;
    {
        CSLock state(*p_stateLock_);
        if (p_interface_) {
            try {
                p_interface_->close();
            } catch (...) {}
        }
        client = std::move(p_deviceClient_);
        interface = std::move(p_interface_);
        socketRsc = std::move(p_socketRsc_);
        socket = std::move(p_socket_);
        serialRsc = std::move(p_serialRsc_);
        serialPort = std::move(p_serialPort_);
    }
    // Each goes before what it uses: client, interface, resource, transport.
    client.reset();
    interface.reset();
    socketRsc.reset();
    socket.reset();
    serialRsc.reset();
    serialPort.reset();
    setUpDone_.store(0);
}

std::shared_ptr<PollScanner> VelkKVT2Client::scanner() const {
    CSLock state(*p_stateLock_);
    return p_scanner_;
}

bool VelkKVT2Client::isPolling() const {
    std::shared_ptr<PollScanner> s = scanner();
    return s && s->isPolling();
}

int VelkKVT2Client::command(VCPacket& request, VCPacket& reply) {
    CSLock api(*p_apiLock_);
    CSLock exchange(*p_exchangeLock_);
    if (!p_deviceClient_) return e_vcerrNotConnected;
    try {
        int nak = 0;
        int status = p_deviceClient_->exchange(request, reply, cmdTimeout_, nak);
        if (status != e_vcerrSuccess) return status;
        if (nak != e_vcerrSuccess) return nak;
        return e_vcerrSuccess;
    } catch (...) {
        return e_vcerrUnknown;
    }
}

// ------------------------------------------------------------ operation frame

int VelkKVT2Client::refuseNull() {
    SystemError::setLast(e_vcerrBadArgument);
    return e_vcerrBadArgument;
}

template <class Ready, class Body>
int VelkKVT2Client::guarded(const void* record, int failureStatus, Ready&& ready, Body&& body) {
    if (record == nullptr) return refuseNull();
    CSLock api(*p_apiLock_);
    if (!p_deviceClient_ || !ready()) return e_vcerrNotConnected;
    try {
        return body();
    } catch (const NAKExc& e) {
        return e.code();
    } catch (...) {
        return failureStatus;
    }
}

// ------------------------------------------------------ revision, clock, info

int VelkKVT2Client::getRevision(KVT2_Revision* rev) {
    return guarded(
        rev, e_vcerrUnknown, [] { return true; },
        [&] {
            const VCT_identity& id = p_hostIdentity_->record();
            std::memset(rev->name, 0, sizeof(rev->name));
            copyText(rev->name, sizeof(rev->name), id.name, sizeof(id.name) - 1);
            rev->major = id.revision[0];
            rev->minor = id.revision[1];
            rev->build = id.revisionCode;
            return static_cast<int>(e_vcerrSuccess);
        });
}

int VelkKVT2Client::setSystemTime(const VCT_datetime* t) {
    return guarded(
        t, e_vcerrUnknown, [this] { return p_hostCfgClient_ != nullptr; },
        [&] {
            VCT_datetime value = *t;
            VCClassClient::raiseUnlessSuccess(p_hostCfgClient_->setClock(&value));
            return static_cast<int>(e_vcerrSuccess);
        });
}

int VelkKVT2Client::getSystemTime(VCT_datetime* t) {
    // Nothing that was not received is ever handed out.
    if (t != nullptr) std::memset(t, 0, sizeof(*t));
    return guarded(
        t, e_vcerrUnknown, [this] { return p_hostCfgClient_ != nullptr; },
        [&] {
            VCT_datetime value;
            std::memset(&value, 0, sizeof(value));
            VCClassClient::raiseUnlessSuccess(p_hostCfgClient_->getClock(&value));
            *t = value;
            return static_cast<int>(e_vcerrSuccess);
        });
}

int VelkKVT2Client::getSystemInfo(KVT2_SystemInfo* info) {
    if (info == nullptr) return refuseNull();
    info->secondText[0] = '\0';
    info->firstText[0] = '\0';
    info->thirdText[0] = '\0';
    const int component = info->component;
    if (component < 0 || component >= kComponents) return e_vcerrBadComponent;

    int status = guarded(
        info, e_vcerrUnknown, [&] { return p_compInfoClients_[component] != nullptr; },
        [&] {
            CCComponentInfo& client = *p_compInfoClients_[component];
            VCClassClient::raiseUnlessSuccess(client.read());
            ComponentInfoObj& obj = client.info();
            // The record puts the second identification text first.
            obj.getText(2, info->secondText, sizeof(info->secondText));
            obj.getText(1, info->firstText, sizeof(info->firstText));
            obj.getText(3, info->thirdText, sizeof(info->thirdText));
            return static_cast<int>(e_vcerrSuccess);
        });
    if (status != e_vcerrSuccess) {
        info->secondText[0] = info->firstText[0] = info->thirdText[0] = '\0';
        return status;
    }
    if (strnlen(info->firstText, sizeof(info->firstText)) < kFirstTextMin)
        copyText(info->firstText, sizeof(info->firstText), kUnavailable);
    if (strnlen(info->thirdText, sizeof(info->thirdText)) < kThirdTextMin)
        copyText(info->thirdText, sizeof(info->thirdText), kUnavailable);
    return e_vcerrSuccess;
}

// ------------------------------------------------------------------ scanning

int VelkKVT2Client::startScan(int updateRate) {
    CSLock api(*p_apiLock_);
    std::shared_ptr<PollScanner> s = scanner();
    if (!s) return e_vcerrNotConnected;
    p_dataPool_->reset();
    s->stopPolling(kRestartPollingTimeoutMs);
    s->startPolling(Scanner::kModeStd, updateRate);
    return e_vcerrSuccess;
}

int VelkKVT2Client::stopScan(int timeoutMs) {
    CSLock api(*p_apiLock_);
    std::shared_ptr<PollScanner> s = scanner();
    if (!s) return e_vcerrNotConnected;
    p_dataPool_->reset();
    s->stopPolling(timeoutMs);
    return e_vcerrSuccess;
}

int VelkKVT2Client::getStdData(int numMeasurements, StdDatasetHeader* header, StdMeasurement* entries,
                               int* numDataSets) {
    if (header == nullptr || entries == nullptr || numDataSets == nullptr) return kStatusNoBuffer;
    if (numMeasurements <= 0) return e_vcerrSuccess;

    // The state lock keeps the scanner and the entry plan in place; nothing
    // here waits for the instrument.
    CSLock state(*p_stateLock_);
    PollScanner* s = p_scanner_.get();
    if (s && !s->isPolling() && !s->isRunning()) Diagnostics::line("PollScanner not alive");
    if (!p_deviceClient_ || !s) return e_vcerrNotConnected;

    int status = e_vcerrUnknown;
    int count = 0;
    *numDataSets = 0;

    for (int rep = 0; rep < numMeasurements; ++rep) {
        if (!p_dataPool_->get(*p_workDataset_)) continue;
        StdDatasetHeader local;
        if (s->getHeader(&local) == -1) return e_vcerrNoData;
        *header = local;
        const int expected = local.Count;
        if (expected < numMeasurements) break;

        // Entries of the latest dataset in the order of the configuration:
        // per fundamental the fundamental itself, its harmonics, then its
        // intermodulation products, each in every state that applies.
        int passes = 0;
        while (passes < expected && count < expected && count < kMaxEntries) {
            ++passes;
            const int before = count;
            auto take = [&](int fund, int harmonic, int order, int st) {
                if (count >= kMaxEntries) return;
                StdMeasurement m;
                if (!s->findEntry(fund, harmonic, order, st, &m)) return;
                entries[count] = m;
                ++count;
                status = e_vcerrSuccess;
            };
            for (int m = 1; m <= plan_.numFunds; ++m) {
                int states = 1;
                if (plan_.measMode[m - 1] == static_cast<int>(kPulsedMode))
                    states = plan_.numStates < 1 ? 1 : plan_.numStates;
                for (int st = 1; st <= states; ++st)
                    if (count < expected) take(m, 0, 0, st);
                for (int h = 1; h <= 5; ++h)
                    for (int st = 1; st <= states; ++st) take(m, h, 0, st);
                for (int k = -3; k <= 3; ++k) {
                    if (k == 0) continue;
                    for (int st = 1; st <= states; ++st) take(m, 0, k, st);
                }
            }
            // A pass that found nothing is not repeated: the next would find
            // nothing either.
            if (count == before) break;
        }
    }
    if (status == e_vcerrSuccess) *numDataSets = count;
    return status;
}

// ---------------------------------------------------------------- attenuation

int VelkKVT2Client::checkAttenuation(const KVT_attn* a) {
    if (a == nullptr) return e_vcerrBadArgument;
    if (a->IsAuto > 1) return e_vcerrBadIsAuto;
    if (!isOneOf(a->Voltage, kAllowedAttens, sizeof(kAllowedAttens))) return e_vcerrBadVoltageAtten;
    if (!isOneOf(a->Current, kAllowedAttens, sizeof(kAllowedAttens))) return e_vcerrBadCurrentAtten;
    if (!isOneOf(a->ResetDelay, kAllowedResetDelays, sizeof(kAllowedResetDelays))) return e_vcerrBadResetDelay;
    return e_vcerrSuccess;
}

int VelkKVT2Client::initAttenuation(KVT_attn* a) {
    return guarded(
        a, e_vcerrNotConnected, [this] { return p_attnClient_ != nullptr; },
        [&] {
            a->IsAuto = 1;
            a->Voltage = 6;
            a->Current = 6;
            a->ResetDelay = 10;
            return static_cast<int>(e_vcerrSuccess);
        });
}

// The configuration operations report an exception other than a refusal
// as 2, the other operations as 0.
int VelkKVT2Client::setAttenuation(const KVT_attn* a) {
    if (a == nullptr) return refuseNull();
    int check = checkAttenuation(a);
    if (check != e_vcerrSuccess) return check;
    return guarded(
        a, e_vcerrNotConnected, [this] { return p_attnClient_ != nullptr; },
        [&] {
            KVT_attn value = *a;
            p_attnClient_->attn().setRecord(&value);
            VCClassClient::raiseUnlessSuccess(p_attnClient_->write());
            return static_cast<int>(e_vcerrSuccess);
        });
}

int VelkKVT2Client::getAttenuation(KVT_attn* a) {
    return guarded(
        a, e_vcerrNotConnected, [this] { return p_attnClient_ != nullptr; },
        [&] {
            VCClassClient::raiseUnlessSuccess(p_attnClient_->read());
            KVT_attn value;
            p_attnClient_->attn().getRecord(&value);
            *a = value;
            return static_cast<int>(e_vcerrSuccess);
        });
}

// ------------------------------------------------------------------ averaging

int VelkKVT2Client::setAvgConfig(const KVT2_AvgConfig* c) {
    if (c == nullptr) return refuseNull();
    const bool enabled = c->IsEnabled == 1;
    if (enabled && c->WinSize > kMaxAvgWinSize) return e_vcerrBadWinSize;
    p_avgObj_->setEnabled(enabled);
    p_avgObj_->setMode(1);
    p_avgObj_->setWinSize(static_cast<int>(c->WinSize));
    return e_vcerrSuccess;
}

int VelkKVT2Client::getAvgConfig(KVT2_AvgConfig* c) {
    return guarded(
        c, e_vcerrNotConnected, [this] { return p_avgClient_ != nullptr; },
        [&] {
            VCClassClient::raiseUnlessSuccess(p_avgClient_->read());
            AvgExObj& avg = p_avgClient_->avg();
            c->IsEnabled = avg.isEnabled() ? 1 : 0;
            c->WinSize = static_cast<uint32_t>(avg.getWinSize());
            return static_cast<int>(e_vcerrSuccess);
        });
}

// ------------------------------------------------------ standard configuration

void VelkKVT2Client::loadStdDefaults() {
    StdCfgObj& cfg = *p_stdCfgObj_;
    cfg.setDefaults();
    StdCfgFund funds[KVT2_NUM_FUNDAMENTALS];
    for (auto& f : funds) {
        std::memset(&f, 0, sizeof(f));
        f.Freq = kDefaultFreq;
        f.HarmSel = 0;
        f.IMF2 = 0;
        f.IMSel = 0;
        f.DetFilter = 0;
        f.vNoiseLevel = kDefaultVNoise;
        f.iNoiseLevel = kDefaultINoise;
        f.viTrackSel = kDefaultViTrackSel;
        f.MeasMode = 0;
        f.TrackingMode = kDefaultTrackingMode;
        for (auto& sf : f.StateFreq) sf = kDefaultFreq;
    }
    cfg.setFundamentals(funds, KVT2_NUM_FUNDAMENTALS);
    cfg.setDataUpdateRate(kStdDefaultsUpdateRate);
    cfg.setAvgWindow(kDefaultAvgWindow);
    cfg.setPulseSyncDelay(kDefaultPulseSyncDelay);
    cfg.setNumStates(1);
    for (int k = 0; k < KVT2_NUM_STATES; ++k) {
        cfg.setTrkStateDelay(k, kDefaultStateDelay + kDefaultStateSpacing * k);
        cfg.setTrkStateDur(k, kDefaultStateDur);
        cfg.setTrkStateNumFrames(k, kDefaultStateFrames);
    }
    updatePlan();
}

void VelkKVT2Client::updatePlan() {
    StdCfgData rec;
    p_stdCfgObj_->getRecord(rec);
    CSLock state(*p_stateLock_);
    plan_.numFunds = rec.count;
    for (int i = 0; i < KVT2_NUM_FUNDAMENTALS; ++i) plan_.measMode[i] = rec.funds[i].MeasMode;
    plan_.numStates = rec.NumStates;
}

int VelkKVT2Client::checkStdConfig(const KVT2_StdConfig* h, const KVT2_Fundamental* f, const KVT2_State* s,
                                   uint32_t* minDurationOut) const {
    if (minDurationOut) *minDurationOut = 0;
    if (h == nullptr || f == nullptr || s == nullptr) return e_vcerrBadArgument;

    if (h->NumFunds < 1 || h->NumFunds > static_cast<uint32_t>(KVT2_NUM_FUNDAMENTALS)) return e_vcerrBadNumFunds;
    const int numFunds = static_cast<int>(h->NumFunds);
    if (h->PulseSyncDelay > kMaxPulseSyncDelay) return e_vcerrBadPulseSyncDelay;
    const uint32_t minRate = connMode_ == kModeSerial ? kMinUpdateRateSerial : kMinUpdateRate;
    if (h->DataUpdateRate < minRate || h->DataUpdateRate > kMaxUpdateRate) return e_vcerrBadUpdateRate;

    // Frequency components and measurements per dataset.
    uint64_t components = 0;
    bool pulsed = false;
    for (int i = 0; i < numFunds; ++i) {
        components += 1;
        for (int k = 0; k < kNumHarmSel; ++k)
            if (f[i].HarmSel[k] != 0) components += 1;
        if (f[i].IMSel >= 1 && f[i].IMSel <= kMaxIMSel) components += 2ull * f[i].IMSel;
        if (f[i].MeasMode == kPulsedMode) pulsed = true;
    }
    const uint64_t states = pulsed ? h->NumStates : 1;
    if (components > static_cast<uint64_t>(maxComponents_ < 0 ? 0 : maxComponents_)) return e_vcerrTooManyComponents;
    if (components * states > kMaxMeasurements) return e_vcerrTooManyMeasurements;

    // Intermodulation.
    for (int i = 0; i < numFunds; ++i) {
        const KVT2_Fundamental& fu = f[i];
        const uint32_t n = static_cast<uint32_t>(i + 1);
        if (fu.IMF2 > h->NumFunds + 1) return e_vcerrBadIMF2 + i;
        if ((fu.IMSel != 0 && h->NumFunds < 2) || fu.IMSel > kMaxIMSel) return e_vcerrBadIMSel + i;
        if (fu.IMSel != 0 && (fu.IMF2 == 0 || fu.IMF2 == n || fu.IMF2 > h->NumFunds)) return e_vcerrBadIMF2 + i;
        if (fu.IMSel != 0) {
            const uint64_t k = fu.IMSel;
            const uint64_t F = fu.Freq;
            const uint64_t F2 = f[fu.IMF2 - 1].Freq;
            if (F + k * F2 > maxFreq_ || F < k * F2 || F - k * F2 < minFreq_) return e_vcerrImdOutOfRange + i;
        }
    }

    // Each fundamental.
    for (int i = 0; i < numFunds; ++i) {
        const KVT2_Fundamental& fu = f[i];
        if (fu.Freq < minFreq_ || fu.Freq > maxFreq_) return e_vcerrBadFreq + i;
        for (int k = 1; k <= kNumHarmSel; ++k) {
            const uint32_t sel = fu.HarmSel[k - 1];
            if (sel > 1) return e_vcerrBadHarmSel + 4 * i + (k - 1);
            if (sel == 1 && static_cast<uint64_t>(k + 1) * fu.Freq > maxFreq_)
                return e_vcerrHarmTooHigh + 4 * i + (k - 1);
        }
        if ((fu.DetFilter == 0 && fu.Freq < kDetFilter0MinFreq) || fu.DetFilter > kMaxDetFilter)
            return e_vcerrBadDetFilter + i;
        if (fu.MeasMode > kMaxMeasMode) return e_vcerrBadMeasMode + i;
        if (fu.TrackingMode > kMaxTrackingMode) return e_vcerrBadTrackingMode + i;
        if (fu.viTrackSel > kMaxViTrackSel) return e_vcerrBadViTrackSel + i;
        // Compared in double precision, so the float nearest 0.1 (a little
        // above it) is refused.
        if (fu.iNoiseLevel < 0.0f || static_cast<double>(fu.iNoiseLevel) > kMaxINoise) return e_vcerrBadINoise + i;
        if (fu.vNoiseLevel < 0.0f || fu.vNoiseLevel > kMaxVNoise) return e_vcerrBadVNoise + i;
        if (fu.MeasMode == kPulsedMode) {
            for (int j = 0; j < KVT2_NUM_STATES; ++j)
                if (fu.StateFreq[j] < minFreq_ || fu.StateFreq[j] > maxFreq_) return e_vcerrBadStateFreq + 4 * i + j;
        }
    }

    // Shortest state duration the detection filters of the pulsed
    // fundamentals allow.
    uint32_t minDuration = 0;
    for (int i = 0; i < numFunds; ++i) {
        if (f[i].MeasMode != kPulsedMode) continue;
        const uint32_t t = filterTime(f[i].DetFilter);
        if (t > minDuration) minDuration = t + kStateMargin;
    }
    if (minDurationOut) *minDurationOut = minDuration;
    if (minDuration == 0) return e_vcerrSuccess;

    // Pulse states.
    if (h->NumStates > static_cast<uint32_t>(KVT2_NUM_STATES)) return e_vcerrBadNumStates;
    uint64_t end = 0;
    for (uint32_t j = 0; j < h->NumStates; ++j) {
        const KVT2_State& st = s[j];
        if (st.TrkStateDelay < end) return e_vcerrStateOverlap + static_cast<int>(j);
        if (st.TrkStateDelay > kMaxStateTime) return e_vcerrStateDelayHigh + static_cast<int>(j);
        if (st.TrkStateDur < minDuration) return e_vcerrStateDurShort + static_cast<int>(j);
        if (st.TrkStateDur > kMaxStateTime) return e_vcerrStateDurLong + static_cast<int>(j);
        end = static_cast<uint64_t>(st.TrkStateDelay) + st.TrkStateDur;
    }
    if (h->PulsePeriod < end) return e_vcerrPeriodShort;
    if (h->PulsePeriod < kMinPulsePeriod || h->PulsePeriod > kMaxPulsePeriod) return e_vcerrPeriodRange;
    return e_vcerrSuccess;
}

// The three records travel together: any of them missing refuses the call.
static const void* allRecords(const void* a, const void* b, const void* c) {
    return (a != nullptr && b != nullptr && c != nullptr) ? a : nullptr;
}

int VelkKVT2Client::initStdConfig(KVT2_StdConfig* h, KVT2_Fundamental* f, KVT2_State* s) {
    return guarded(
        allRecords(h, f, s), e_vcerrUnknown, [] { return true; },
        [&] {
            loadStdDefaults();
            StdCfgData rec;
            p_stdCfgObj_->getRecord(rec);
            h->NumFunds = rec.count;
            for (int i = 0; i < KVT2_NUM_FUNDAMENTALS; ++i) fundToRecord(rec.funds[i], &f[i]);
            h->PulseSyncDelay = static_cast<uint32_t>(rec.PulseSyncDelay);
            h->DataUpdateRate = static_cast<uint32_t>(rec.DataUpdateRate);
            h->PulsePeriod = static_cast<uint32_t>(rec.PulsePeriod);
            h->NumStates = rec.NumStates;
            for (int k = 0; k < KVT2_NUM_STATES; ++k) {
                s[k].TrkStateDelay = static_cast<uint32_t>(rec.TrkStateDelay[k]);
                s[k].TrkStateDur = static_cast<uint32_t>(rec.TrkStateDur[k]);
                s[k].TrkStateNumFrames = static_cast<uint32_t>(rec.TrkStateNumFrames[k]);
            }
            return static_cast<int>(e_vcerrSuccess);
        });
}

int VelkKVT2Client::getStdConfig(KVT2_StdConfig* h, KVT2_Fundamental* f, KVT2_State* s) {
    std::shared_ptr<PollScanner> sc;
    return guarded(
        allRecords(h, f, s), e_vcerrNotConnected, [&] { return (sc = scanner()) != nullptr; },
        [&] {
            StdCfgObj local;
            VCClassClient::raiseUnlessSuccess(sc->readConfig(Scanner::kModeStd, local));
            StdCfgData rec;
            local.getRecord(rec);
            int n = rec.count;
            if (n > KVT2_NUM_FUNDAMENTALS) n = KVT2_NUM_FUNDAMENTALS;
            h->NumFunds = static_cast<uint32_t>(n);
            for (int i = 0; i < n; ++i) fundToRecord(rec.funds[i], &f[i]);
            h->DataUpdateRate = static_cast<uint32_t>(rec.DataUpdateRate);
            h->NumStates = rec.NumStates;
            for (int k = 0; k < KVT2_NUM_STATES; ++k) {
                s[k].TrkStateDelay = static_cast<uint32_t>(rec.TrkStateDelay[k]);
                s[k].TrkStateDur = static_cast<uint32_t>(rec.TrkStateDur[k]);
                s[k].TrkStateNumFrames = static_cast<uint32_t>(rec.TrkStateNumFrames[k]);
            }
            h->PulsePeriod = static_cast<uint32_t>(rec.PulsePeriod);
            h->PulseSyncDelay = static_cast<uint32_t>(rec.PulseSyncDelay);
            return static_cast<int>(e_vcerrSuccess);
        });
}

int VelkKVT2Client::setStdConfig(KVT2_StdConfig* h, const KVT2_Fundamental* f, const KVT2_State* s, int* numMeasReq) {
    if (allRecords(h, f, s) == nullptr || numMeasReq == nullptr) return refuseNull();
    uint32_t minDuration = 0;
    int check = checkStdConfig(h, f, s, &minDuration);
    if (check != e_vcerrSuccess) return check;

    std::shared_ptr<PollScanner> sc;
    return guarded(
        h, e_vcerrNotConnected, [&] { return (sc = scanner()) != nullptr; },
        [&] {
            loadStdDefaults();
            StdCfgObj& cfg = *p_stdCfgObj_;
            const int n = h->NumFunds < static_cast<uint32_t>(KVT2_NUM_FUNDAMENTALS) ? static_cast<int>(h->NumFunds)
                                                                                     : KVT2_NUM_FUNDAMENTALS;
            StdCfgFund funds[KVT2_NUM_FUNDAMENTALS];
            std::memset(funds, 0, sizeof(funds));
            cfg.getFundamentals(funds, KVT2_NUM_FUNDAMENTALS);
            for (int i = 0; i < n; ++i) recordToFund(f[i], &funds[i]);
            cfg.setFundamentals(funds, KVT2_NUM_FUNDAMENTALS);
            cfg.setNumFundamentals(static_cast<uint8_t>(h->NumFunds & 0xFF));
            cfg.setPulseSyncDelay(static_cast<int32_t>(h->PulseSyncDelay));
            cfg.setDataUpdateRate(static_cast<int32_t>(h->DataUpdateRate));
            if (minDuration != 0) {
                cfg.setPulsePeriod(static_cast<int32_t>(h->PulsePeriod));
                cfg.setNumStates(static_cast<uint8_t>(h->NumStates));
                for (int k = 0; k < KVT2_NUM_STATES; ++k) {
                    cfg.setTrkStateDelay(k, static_cast<int32_t>(s[k].TrkStateDelay));
                    cfg.setTrkStateDur(k, static_cast<int32_t>(s[k].TrkStateDur));
                    cfg.setTrkStateNumFrames(k, static_cast<int32_t>(s[k].TrkStateNumFrames));
                    cfg.setDetStateDelay(k, static_cast<int32_t>(s[k].TrkStateDelay + minDuration));
                    cfg.setDetStateDur(k, static_cast<int32_t>(s[k].TrkStateDur - minDuration));
                }
            }
            updatePlan();

            p_dataPool_->reset();
            sc->stopPolling(kRestartPollingTimeoutMs);
            sc->setConfig(Scanner::kModeStd, cfg);
            sc->setAveraging(*p_avgObj_);
            Diagnostics::line("sample rate %d %d ", static_cast<int>(h->DataUpdateRate), p_avgObj_->getWinSize());
            sc->startPolling(Scanner::kModeStd, static_cast<int>(h->DataUpdateRate));

            StdCfgData rec;
            cfg.getRecord(rec);
            int required = 0;
            for (int i = 0; i < n; ++i) {
                int st = 1;
                if (rec.funds[i].MeasMode == static_cast<int32_t>(kPulsedMode))
                    st = rec.NumStates == 0 ? 1 : rec.NumStates;
                required += (1 + countBits(rec.funds[i].HarmSel)) * st + 2 * rec.funds[i].IMSel * st;
            }
            *numMeasReq = required;
            p_dataPool_->setSlotSize(StdDataset::kImageHeaderSize +
                                     StdDataset::kImageRecordSize * cfg.getNumMeasurements());
            return static_cast<int>(e_vcerrSuccess);
        });
}

bool VelkKVT2Client::waitForData(int timeoutMs) {
    // Reset first: a dataset delivered after the check sets the event again.
    p_dataEvent_->reset();
    if (p_dataPool_->getCount() > 0) return true;
    p_dataEvent_->wait(timeoutMs);
    return p_dataPool_->getCount() > 0;
}

void VelkKVT2Client::setDataNotify(Event* e) {
    // The worker hands its event over on every cycle: only a change costs
    // the state lock.
    if (p_dataNotify_.exchange(e) == e) return;
    CSLock state(*p_stateLock_);
    if (p_scanner_) p_scanner_->setDeliveryNotify(p_dataNotify_.load());
}

bool VelkKVT2Client::hasPendingData() {
    return p_dataPool_->getCount() > 0;
}
