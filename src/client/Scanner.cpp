// The acquisition clients of one connection and the delivery of its datasets.
#include "client/Scanner.h"

#include <cstring>

#include "client/CCAvgExConfig.h"
#include "client/CCDAQ.h"
#include "client/CCStdCalConfig.h"
#include "client/CCStdTrkConfig.h"
#include "client/CCSupervisor.h"
#include "device/AvgExObj.h"
#include "device/KVTDataPool.h"
#include "device/StdCfgObj.h"
#include "device/StdDataset.h"
#include "platform/Event.h"
#include "platform/ManualEvent.h"
#include "velkcomm/KVTDataset.h"
#include "velkcomm/VCStatus.h"

static const char* const kThreadName = "Scanner";

Scanner::Scanner(KVTClient* deviceClient, CriticalSection* exchangeLock, KVTDataPool* outPool, ManualEvent* outEvent)
    : Thread(kThreadName),
      p_deviceClient_(deviceClient),
      p_exchangeLock_(exchangeLock),
      p_outPool_(outPool),
      p_outEvent_(outEvent),
      p_deliveryNotify_(nullptr),
      p_supervisor_(std::make_unique<CCSupervisor>(deviceClient, exchangeLock)),
      p_daqControl_(std::make_unique<CCDAQ>(deviceClient, nullptr, kDaqReplyBufSize, exchangeLock)),
      p_trkConfig_(std::make_unique<CCStdTrkConfig>(deviceClient, exchangeLock)),
      p_calConfig_(std::make_unique<CCStdCalConfig>(deviceClient, exchangeLock)),
      p_avgConfig_(std::make_unique<CCAvgExConfig>(deviceClient, exchangeLock)),
      avgAvailable_(true),
      mode_(0),
      threshold_(0) {
    std::memset(&conn_, 0, sizeof(conn_));
}

// Defined here and not in the header, where the client types are only forward declared: unique_ptr
// needs the complete types to delete them.
Scanner::~Scanner() = default;

void Scanner::setConfig(int mode, const StdCfgObj& cfg) {
    // Any mode other than kModeCal selects the standard configuration.
    CCStdTrkConfig& client = (mode == kModeCal) ? *p_calConfig_ : *p_trkConfig_;
    client.config().copyFrom(cfg);
    if (p_outPool_) p_outPool_->reset();
}

int Scanner::readConfig(int mode, StdCfgObj& cfg) {
    // A client of its own: the object the next poll run sends stays as it
    // was, and the scanner thread's client is never used from two threads.
    std::unique_ptr<CCStdTrkConfig> reader;
    if (mode == kModeCal)
        reader = std::make_unique<CCStdCalConfig>(p_deviceClient_, p_exchangeLock_);
    else
        reader = std::make_unique<CCStdTrkConfig>(p_deviceClient_, p_exchangeLock_);
    reader->config().setDefaults();
    int status = reader->read();
    if (status == e_vcerrSuccess) cfg.copyFrom(reader->config());
    return status;
}

void Scanner::setThreshold(int n) {
    // The same lock is held in deliverDataset(), so the threshold cannot change between its put
    // and its comparison.
    CSLock guard(lock_);
    threshold_ = n;
}

bool Scanner::readAvgConfig() {
    // Cleared first, so an exception from the read leaves averaging off: sendAvgConfig() then
    // returns 0 without a request, and getAveraging() leaves its argument untouched.
    avgAvailable_ = false;
    try {
        p_avgConfig_->read();
        avgAvailable_ = true;
    } catch (...) {}
    return avgAvailable_;
}

void Scanner::setAveraging(const AvgExObj& avg) {
    if (p_avgConfig_) p_avgConfig_->avg().copyFrom(avg);
}

void Scanner::getAveraging(AvgExObj& avg) {
    if (avgAvailable_ && p_avgConfig_) avg.copyFrom(p_avgConfig_->avg());
}

void Scanner::deliverDataset(KVTDataset& ds) {
    CSLock guard(lock_);
    if (p_outPool_ == nullptr) return;
    // A dataset without entries is not delivered.
    if (ds.imageSize() <= StdDataset::kImageHeaderSize) return;
    p_outPool_->put(ds);
    // The count includes the dataset just put. With the initial threshold of 0 each delivery sets
    // the event; with 3 it stays unset until the pool holds three datasets.
    if (p_outEvent_ && p_outPool_->getCount() >= threshold_) p_outEvent_->set();
    notifyDelivery();
}

// Unlike deliverDataset(), this ignores the threshold, accepts datasets without entries and leaves
// notifyDelivery() to the caller, which can then signal once for a whole batch.
void Scanner::pushDataset(KVTDataset& ds) {
    CSLock guard(lock_);
    if (p_outPool_ == nullptr) return;
    p_outPool_->put(ds);
    // Wakes a reader waiting for data (VelkKVT2Client::waitForData).
    if (p_outEvent_) p_outEvent_->set();
}

void Scanner::notifyDelivery() {
    // Loaded once into a local, so a concurrent setDeliveryNotify(nullptr) cannot turn the pointer
    // null between the test and the call.
    Event* e = p_deliveryNotify_.load();
    if (e) e->set();
}

int Scanner::sendAvgConfig() {
    if (!avgAvailable_ || !p_avgConfig_) return e_vcerrUnknown;
    try {
        int status = p_avgConfig_->write();
        int applied = p_avgConfig_->invokeMethod1();
        return status != e_vcerrSuccess ? status : applied;
    } catch (...) {
        return e_vcerrUnknown;
    }
}

void Scanner::reloadAvgConfig() {
    if (!avgAvailable_ || !p_avgConfig_) return;
    // The defaults are in place before the read, and no exception is caught here: if the read
    // throws, the caller gets the exception and the object no longer holds its earlier settings.
    p_avgConfig_->avg().setDefaults();
    p_avgConfig_->read();
}
