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
#include "client/ClientTransport.h"
#include "client/ConfigCheck.h"
#include "client/KVT2Status.h"
#include "client/StdConfigRecords.h"
#include "client/PollScanner.h"
#include "device/AttnCfgObj.h"
#include "device/AvgExObj.h"
#include "device/ComponentInfoObj.h"
#include "device/HarmonicNumbering.h"
#include "device/KVTClient.h"
#include "device/KVTDataPool.h"
#include "device/StdCfgObj.h"
#include "device/StdDataset.h"
#include "platform/CriticalSection.h"
#include "platform/ManualEvent.h"
#include "platform/SysUtil.h"
#include "platform/SystemError.h"
#include "velkcomm/NAKExc.h"
#include "velkcomm/VCIdentityObj.h"
#include "velkcomm/VCStatus.h"
#include "velkcomm/VCTime.h"
#include "platform/TextCopy.h"

// getStdData: a header or entry buffer is missing.
static constexpr int kStatusNoBuffer = e_vcerrParamRange;

static constexpr uint32_t kPulsedMode = ConfigCheck::kPulsedMode;

// The data pool holds 100 images of a dataset of 255 entries.
static constexpr int kPoolImages = 100;
static constexpr int kPoolDatasetEntries = 255;
// What kvt2dll_initAttenuation gives: automatic, both channels at 6.
static constexpr uint8_t kInitialAtten = 6;
static constexpr uint8_t kInitialResetDelay = 10;
// The fetch takes harmonics up to harmonic number 6, one beyond what a
// configuration selects (HarmonicNumbering).
static constexpr int kLastFetchedSelection = HarmonicNumbering::kLastSelection + 1;
// Time the instrument is given after the TCP connection is opened.
static constexpr int kSettleAfterConnectMs = 1000;
// Longest wait for polling to stop when a scan is restarted with a new rate or configuration.
static constexpr int kRestartPollingTimeoutMs = 1000;
static constexpr int kComponents = 3;
static constexpr int kLimitComponent = 3;
// Identification texts shorter than these minimums are replaced by kUnavailable: a third text of 8
// characters is replaced, one of 9 is kept.
static constexpr size_t kFirstTextMin = 2;
static constexpr size_t kThirdTextMin = 9;
static const char* const kUnavailable = "Unavailable";

// Nothing is opened here; the object only reaches a state in which every operation can be called
// before connect(). A command time-out below the minimum is raised to it, so 5000 becomes 100000.
VelkKVT2Client::VelkKVT2Client(const char* host, int port, int comPort, int fifoCapacity, int commandTimeout)
    : hostAddress_(),
      port_(port),
      fifoCapacity_(fifoCapacity),
      comPort_(comPort),
      isSerial_(false),
      connMode_(0),
      cmdTimeout_(commandTimeout > kMinCmdTimeoutMs ? commandTimeout : kMinCmdTimeoutMs),
      p_clientIdentity_(std::make_unique<VCIdentityObj>()),
      p_hostIdentity_(std::make_unique<VCIdentityObj>()),
      setUpDone_(0),
      p_dataPool_(std::make_unique<KVTDataPool>()),
      p_dataNotify_(nullptr),
      p_avgObj_(std::make_unique<AvgExObj>()),
      p_stdCfgObj_(std::make_unique<StdCfgObj>()),
      p_workDataset_(std::make_unique<StdDataset>(kPoolDatasetEntries)),
      plan_(),
      limits_() {
    copyText(hostAddress_, sizeof(hostAddress_), host ? host : "");

    VCT_identity id;
    VCIdentityObj::libraryIdentity(id);
    p_clientIdentity_->setRecord(id);
    p_hostIdentity_->setDefaults();

    p_dataPool_->allocate(kPoolImages *
                          (StdDataset::kImageHeaderSize + StdDataset::kImageRecordSize * kPoolDatasetEntries));
    // Fills the configuration object and the entry plan together, so getStdData() has a consistent
    // plan even if setStdConfig() is never called.
    loadStdDefaults();
    p_avgObj_->setEnabled(false);
    p_avgObj_->setMode(0);
    p_avgObj_->setWinSize(1);
    defaultLimits();
}

// The scanner and class clients work through the device client, so they go before the transport.
// The pool is released last because the scanner delivers into it. Exceptions are swallowed, since
// one leaving a destructor would end the program.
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
    CSLock api(apiLock_);
    if (device()) return e_vcerrNotConnected;
    try {
        if (mode == kModeSerial) {
            char name[32];
            std::snprintf(name, sizeof(name), "COM%d", comPort_);
            openTransport(name, 0, kFifoCapacity, true);
        } else {
            openTransport(hostAddress_, port_, fifoCapacity_, false);
        }
        setUp();
        // Set before readLimits() because the limits are optional: when they cannot be read the
        // defaults apply and the connection still counts as made.
        result = e_vcerrSuccess;
        readLimits();
    } catch (const NAKExc& e) {
        result = e.code();
    } catch (...) {
        result = e_vcerrUnknown;
    }
    return result;
}

// Replaces whatever transport exists, then creates the new one, publishes it and opens it, in that
// order. On failure the published object is removed again before the exception goes on, so
// device() does not report a transport that never opened.
void VelkKVT2Client::openTransport(const char* name, int port, int fifoCapacity, bool serial) {
    isSerial_ = serial;
    CSLock api(apiLock_);
    if (p_transport_) {
        // The class clients and the scanner use the device client: they go first.
        teardown();
        closeTransport();
    }
    std::unique_ptr<ClientTransport> transport =
        serial ? ClientTransport::serial(name, fifoCapacity) : ClientTransport::tcp(name, port, fifoCapacity);
    {
        // Published before the wait and the opening, so that a disconnect
        // meanwhile can close the interface.
        CSLock state(stateLock_);
        p_transport_ = std::move(transport);
    }
    try {
        if (!serial) sleepMs(kSettleAfterConnectMs);
        // The state lock is handed along because the object is already visible to disconnect(),
        // which closes the interface under that same lock.
        p_transport_->open(p_clientIdentity_->record(), stateLock_);
    } catch (...) {
        closeTransport();
        throw;
    }
}

// Builds everything that needs an open transport: scanner, session with the instrument, class
// clients, clock, polling thread and component clients. It does nothing when already done or
// without a device client. An exception at any step undoes the earlier ones and is passed on, so
// connect() can turn it into a status.
void VelkKVT2Client::setUp() {
    if (setUpDone_.load() != 0 || !device()) return;
    try {
        p_hostIdentity_->setDefaults();

        // Shared ownership lets an operation that copied the reference through scanner() go on
        // using the object after teardown() has dropped the member.
        auto scanner = std::make_shared<PollScanner>(device(), &exchangeLock_, p_dataPool_.get(), &dataEvent_);
        {
            // Read under the lock, so a notification set meanwhile reaches
            // either this scanner here or through setDataNotify().
            CSLock state(stateLock_);
            scanner->setDeliveryNotify(p_dataNotify_.load());
            p_scanner_ = scanner;
        }

        VCT_conn conn;
        // The connection record comes from the scanner, so the scanner has to exist before the
        // device client can connect.
        scanner->getConnRecord(conn);
        int status = device()->connect(conn);
        if (status != e_vcerrSuccess) throw NAKExc(static_cast<uint8_t>(status));
        VCT_identity host;
        // Cleared first so that fields the query does not fill are zero rather than stack
        // contents.
        std::memset(&host, 0, sizeof(host));
        status = device()->queryHostIdentity(host);
        if (status != e_vcerrSuccess) throw NAKExc(static_cast<uint8_t>(status));
        p_hostIdentity_->setRecord(host);

        p_attnClient_ = std::make_unique<CCAttnConfig>(device(), &exchangeLock_);
        p_hostCfgClient_ = std::make_unique<CCHostConfig>(device(), &exchangeLock_);
        p_featuresClient_ = std::make_unique<CCFeatures>(device(), &exchangeLock_);
        p_avgClient_ = std::make_unique<CCAvgExConfig>(device(), &exchangeLock_);

        // The instrument clock follows the computer's; a refusal is no reason
        // to give up the connection.
        try {
            VCT_datetime now;
            std::memset(&now, 0, sizeof(now));
            localDateTimeNow(&now);
            CCHostConfig clock(device(), &apiLock_);
            clock.setClock(&now);
            p_featuresClient_->read();
        } catch (...) {}

        // Started only after the session is established and the identity is known, as the scanner
        // then uses the device client from its own side.
        scanner->prepare();
        scanner->start();

        // The component clients share the exchange lock: they are used while
        // the scanner polls.
        for (int i = 0; i < kComponents; ++i)
            p_compInfoClients_[i] = std::make_unique<CCComponentInfo>(device(), i + 1, &exchangeLock_);
        // Set last, so isSetUp() is true only once all clients exist and the scanner has been
        // started.
        setUpDone_.store(1);
    } catch (...) {
        p_attnClient_.reset();
        p_hostCfgClient_.reset();
        p_featuresClient_.reset();
        p_avgClient_.reset();
        // Also stops the scanner, which may already be published or running when a later step
        // throws.
        teardown();
        throw;
    }
}

// Both reads are best effort and no exception leaves this method. The component read only has its
// exchange made, its result is not used; the limits come from the features alone, and an exception
// there restores the defaults.
void VelkKVT2Client::readLimits() {
    try {
        CCComponentInfo component(device(), kLimitComponent, &apiLock_);
        component.read();
    } catch (...) {}
    try {
        p_featuresClient_ = std::make_unique<CCFeatures>(device(), &apiLock_);
        p_featuresClient_->read();
        float values[ConfigLimits::kFeaturesForLimits];
        // Features are numbered from 1 and the array from 0, so feature 4, the number of
        // frequencies, lands in values[3].
        for (int k = 1; k <= ConfigLimits::kFeaturesForLimits; ++k) values[k - 1] = p_featuresClient_->value(k);
        applyLimits(p_featuresClient_->count(), values);
    } catch (...) {
        defaultLimits();
    }
}

void VelkKVT2Client::applyLimits(int featureCount, const float* featureValues) {
    limits_ = ConfigLimits::fromFeatures(featureCount, featureValues);
}

void VelkKVT2Client::defaultLimits() {
    limits_ = ConfigLimits();
}

int VelkKVT2Client::disconnect() {
    // A request that is waiting for an instrument that does not answer holds
    // the API lock for up to its whole time-out: closing the interface first
    // makes it fail at once, so the disconnect does not wait behind it.
    {
        CSLock state(stateLock_);
        // Only the interface is closed here; the transport object stays, because the request being
        // interrupted still uses it. It is destroyed further down, once the API lock shows that no
        // operation is inside.
        if (p_transport_) p_transport_->closeInterface();
    }
    CSLock api(apiLock_);
    // Of two simultaneous calls the second gets here after the first has removed the transport,
    // and reports that there is no connection.
    if (!device()) return e_vcerrNotConnected;
    teardown();
    closeTransport();
    return e_vcerrSuccess;
}

// Takes down what setUp() built, users of the device client before the client itself. The
// transport object survives and needs closeTransport() afterwards. Calling it twice does no harm,
// because each step accepts that its object is already gone.
void VelkKVT2Client::teardown() {
    CSLock api(apiLock_);
    // Closing first makes an exchange the scanner is waiting in fail early, so that stopping it
    // below does not last a whole time-out.
    if (device()) p_transport_->closeInterface();
    std::shared_ptr<PollScanner> scanner;
    {
        CSLock state(stateLock_);
        // The reference is taken out under the state lock but the scanner is stopped outside it,
        // so getStdData() and setDataNotify() see no scanner at once instead of waiting for the
        // stop.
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

// The class clients and the scanner keep plain pointers to the device client, so teardown() must
// have run before this if they exist. The member is emptied under both locks and the object
// destroyed under the API lock only.
void VelkKVT2Client::closeTransport() {
    CSLock api(apiLock_);
    std::unique_ptr<ClientTransport> transport;
    {
        CSLock state(stateLock_);
        if (p_transport_) p_transport_->closeInterface();
        transport = std::move(p_transport_);
    }
    // Outside the state lock: the listener thread is joined here.
    transport.reset();
    setUpDone_.store(0);
}

// Takes no lock itself. The caller must hold the API or the state lock for as long as it uses the
// pointer, since the transport is replaced only with both held.
KVTClient* VelkKVT2Client::device() const {
    return p_transport_ ? p_transport_->deviceClient() : nullptr;
}

// The returned copy keeps the scanner alive after the lock is left, which makes it usable while
// another thread tears the connection down.
std::shared_ptr<PollScanner> VelkKVT2Client::scanner() const {
    CSLock state(stateLock_);
    return p_scanner_;
}

// Does without the API lock, so the question is answered even while a request is waiting for the
// instrument.
bool VelkKVT2Client::isPolling() const {
    std::shared_ptr<PollScanner> s = scanner();
    return s && s->isPolling();
}

// The API lock is taken before the exchange lock, the same order as in the guarded operations,
// whose class clients enter the exchange lock inside the API lock. Reversing it could deadlock.
// Unlike VCClassClient::issueCmd(), this makes a single attempt with the full command time-out.
int VelkKVT2Client::command(VCPacket& request, VCPacket& reply) {
    CSLock api(apiLock_);
    CSLock exchange(exchangeLock_);
    if (!device()) return e_vcerrNotConnected;
    try {
        int nak = 0;
        int status = device()->exchange(request, reply, cmdTimeout_, nak);
        // The NAK code has a meaning only when the exchange itself succeeded, so the status is
        // looked at first.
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

// ready() runs under the API lock after the device check, so what it finds present stays present
// while body() runs; it may also fetch something for body(), as the configuration operations do
// with the scanner. A refusal travels as an exception: a class client returning 9 makes
// raiseUnlessSuccess() throw, and the caller receives 9.
template <class Ready, class Body>
int VelkKVT2Client::guarded(const void* record, int failureStatus, Ready&& ready, Body&& body) {
    if (record == nullptr) return refuseNull();
    CSLock api(apiLock_);
    if (!device() || !ready()) return e_vcerrNotConnected;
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
            // The source length is limited to one less than the field, so a name that fills its
            // field without a terminator is not read past its end.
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
            return p_hostCfgClient_->setClock(&value);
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
            const int status = p_hostCfgClient_->getClock(&value);
            if (status == e_vcerrSuccess) *t = value;
            return status;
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
            const int read = client.read();
            if (read != e_vcerrSuccess) return read;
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
    CSLock api(apiLock_);
    std::shared_ptr<PollScanner> s = scanner();
    if (!s) return e_vcerrNotConnected;
    p_dataPool_->reset();
    s->stopPolling(kRestartPollingTimeoutMs);
    s->startPolling(Scanner::kModeStd, updateRate);
    return e_vcerrSuccess;
}

int VelkKVT2Client::stopScan(int timeoutMs) {
    CSLock api(apiLock_);
    std::shared_ptr<PollScanner> s = scanner();
    if (!s) return e_vcerrNotConnected;
    // Datasets not yet fetched are discarded, so getStdData() does not return them after the stop.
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
    CSLock state(stateLock_);
    PollScanner* s = p_scanner_.get();
    if (s && !s->isPolling() && !s->isRunning()) Diagnostics::line("PollScanner not alive");
    if (!device() || !s) return e_vcerrNotConnected;

    int status = e_vcerrUnknown;
    int count = 0;
    *numDataSets = 0;

    for (int rep = 0; rep < numMeasurements; ++rep) {
        if (!p_dataPool_->get(*p_workDataset_)) continue;
        StdDatasetHeader local;
        const int headerStatus = s->getHeader(&local);
        if (headerStatus != e_vcerrSuccess) return headerStatus;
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
                for (int h = HarmonicNumbering::kFirstSelection; h <= kLastFetchedSelection; ++h)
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

int VelkKVT2Client::checkStdConfig(const KVT2_StdConfig* h, const KVT2_Fundamental* f, const KVT2_State* s,
                                   uint32_t* minDuration) const {
    // The kind of link takes part in the checks, so the same records can be judged differently
    // over the serial port and over TCP.
    return ConfigCheck::stdConfig(h, f, s, limits_, connMode_ == kModeSerial, minDuration);
}

int VelkKVT2Client::checkAttenuation(const KVT_attn* a) {
    return ConfigCheck::attenuation(a);
}

int VelkKVT2Client::initAttenuation(KVT_attn* a) {
    return guarded(
        a, e_vcerrNotConnected, [this] { return p_attnClient_ != nullptr; },
        [&] {
            a->IsAuto = 1;
            a->Voltage = kInitialAtten;
            a->Current = kInitialAtten;
            a->ResetDelay = kInitialResetDelay;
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
            return p_attnClient_->write();
        });
}

int VelkKVT2Client::getAttenuation(KVT_attn* a) {
    return guarded(
        a, e_vcerrNotConnected, [this] { return p_attnClient_ != nullptr; },
        [&] {
            const int status = p_attnClient_->read();
            if (status != e_vcerrSuccess) return status;
            KVT_attn value;
            p_attnClient_->attn().getRecord(&value);
            *a = value;
            return static_cast<int>(e_vcerrSuccess);
        });
}

// ------------------------------------------------------------------ averaging

int VelkKVT2Client::setAvgConfig(const KVT2_AvgConfig* c) {
    if (c == nullptr) return refuseNull();
    const int check = ConfigCheck::avgConfig(c);
    if (check != e_vcerrSuccess) return check;
    const bool enabled = c->IsEnabled == 1;
    p_avgObj_->setEnabled(enabled);
    p_avgObj_->setMode(1);
    p_avgObj_->setWinSize(static_cast<int>(c->WinSize));
    return e_vcerrSuccess;
}

int VelkKVT2Client::getAvgConfig(KVT2_AvgConfig* c) {
    return guarded(
        c, e_vcerrNotConnected, [this] { return p_avgClient_ != nullptr; },
        [&] {
            const int status = p_avgClient_->read();
            if (status != e_vcerrSuccess) return status;
            AvgExObj& avg = p_avgClient_->avg();
            c->IsEnabled = avg.isEnabled() ? 1 : 0;
            c->WinSize = static_cast<uint32_t>(avg.getWinSize());
            return static_cast<int>(e_vcerrSuccess);
        });
}

// ------------------------------------------------------ standard configuration

void VelkKVT2Client::loadStdDefaults() {
    StdConfigRecords::loadDefaults(*p_stdCfgObj_);
    updatePlan();
}

// Has to follow every change of the configuration object, otherwise getStdData() looks for the
// entries of the previous configuration. The record is copied out first, and the state lock covers
// just the plan.
void VelkKVT2Client::updatePlan() {
    StdCfgData rec;
    p_stdCfgObj_->getRecord(rec);
    CSLock state(stateLock_);
    plan_.numFunds = rec.count;
    for (int i = 0; i < KVT2_NUM_FUNDAMENTALS; ++i) plan_.measMode[i] = rec.funds[i].MeasMode;
    plan_.numStates = rec.NumStates;
}

// The three records travel together: any of them missing refuses the call.
static const void* allRecords(const void* a, const void* b, const void* c) {
    return (a != nullptr && b != nullptr && c != nullptr) ? a : nullptr;
}

// Besides filling the caller's records this resets the client's own configuration and entry plan
// to the defaults; the instrument is sent nothing.
int VelkKVT2Client::initStdConfig(KVT2_StdConfig* h, KVT2_Fundamental* f, KVT2_State* s) {
    return guarded(
        allRecords(h, f, s), e_vcerrUnknown, [] { return true; },
        [&] {
            loadStdDefaults();
            StdCfgData rec;
            p_stdCfgObj_->getRecord(rec);
            StdConfigRecords::toRecords(rec, KVT2_NUM_FUNDAMENTALS, h, f, s);
            return static_cast<int>(e_vcerrSuccess);
        });
}

int VelkKVT2Client::getStdConfig(KVT2_StdConfig* h, KVT2_Fundamental* f, KVT2_State* s) {
    std::shared_ptr<PollScanner> sc;
    return guarded(
        allRecords(h, f, s), e_vcerrNotConnected, [&] { return (sc = scanner()) != nullptr; },
        [&] {
            StdCfgObj local;
            const int status = sc->readConfig(Scanner::kModeStd, local);
            if (status != e_vcerrSuccess) return status;
            StdCfgData rec;
            local.getRecord(rec);
            // Only the fundamentals in use: the others keep what they hold.
            StdConfigRecords::toRecords(rec, rec.count < KVT2_NUM_FUNDAMENTALS ? rec.count : KVT2_NUM_FUNDAMENTALS, h,
                                        f, s);
            return static_cast<int>(e_vcerrSuccess);
        });
}

// The records are checked first, so a violation leaves both the client's configuration and a
// running scan alone. After that the configuration is rebuilt, the plan updated and polling
// restarted with it.
int VelkKVT2Client::setStdConfig(KVT2_StdConfig* h, const KVT2_Fundamental* f, const KVT2_State* s, int* numMeasReq) {
    if (allRecords(h, f, s) == nullptr || numMeasReq == nullptr) return refuseNull();
    uint32_t minDuration = 0;
    int check = checkStdConfig(h, f, s, &minDuration);
    if (check != e_vcerrSuccess) return check;

    std::shared_ptr<PollScanner> sc;
    return guarded(
        h, e_vcerrNotConnected, [&] { return (sc = scanner()) != nullptr; },
        [&] {
            // Starting from the defaults keeps values of an earlier configuration from surviving
            // in fields that apply() does not write.
            loadStdDefaults();
            StdCfgObj& cfg = *p_stdCfgObj_;
            StdConfigRecords::apply(h, f, s, minDuration, cfg);
            updatePlan();

            p_dataPool_->reset();
            // Polling pauses while the configuration and averaging are exchanged, so both are in
            // place when it starts again.
            sc->stopPolling(kRestartPollingTimeoutMs);
            sc->setConfig(Scanner::kModeStd, cfg);
            sc->setAveraging(*p_avgObj_);
            Diagnostics::line("sample rate %d %d ", static_cast<int>(h->DataUpdateRate), p_avgObj_->getWinSize());
            sc->startPolling(Scanner::kModeStd, static_cast<int>(h->DataUpdateRate));

            const int required = StdConfigRecords::requiredEntries(cfg, h->NumFunds);
            *numMeasReq = required;
            // One slot holds an image header plus one record per configured entry, in place of the
            // 255 records assumed at construction.
            p_dataPool_->setSlotSize(StdDataset::kImageHeaderSize +
                                     StdDataset::kImageRecordSize * cfg.getNumMeasurements());
            return static_cast<int>(e_vcerrSuccess);
        });
}

bool VelkKVT2Client::waitForData(int timeoutMs) {
    // Reset first: a dataset delivered after the check sets the event again.
    dataEvent_.reset();
    if (p_dataPool_->getCount() > 0) return true;
    dataEvent_.wait(timeoutMs);
    // The pool is asked again instead of relying on the event, so a time-out, or a dataset another
    // reader took first, gives the right answer.
    return p_dataPool_->getCount() > 0;
}

// Remembers the event even without a scanner; setUp() then gives it to the next one it creates.
void VelkKVT2Client::setDataNotify(Event* e) {
    // The worker hands its event over on every cycle: only a change costs
    // the state lock.
    if (p_dataNotify_.exchange(e) == e) return;
    CSLock state(stateLock_);
    // Loads the member again rather than using e, so when two calls overlap the scanner ends up
    // with the value stored last.
    if (p_scanner_) p_scanner_->setDeliveryNotify(p_dataNotify_.load());
}

// Asks the pool directly and takes none of the client's locks, so it does not wait behind a
// request.
bool VelkKVT2Client::hasPendingData() {
    return p_dataPool_->getCount() > 0;
}
