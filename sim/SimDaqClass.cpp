#include "SimDaqClass.h"

#include <algorithm>

#include "SimAcquisition.h"
#include "SimInstrumentState.h"
#include "SimOptions.h"

namespace {

constexpr int kMaxFramePayload = VCPacket::kMaxLength - VCPacket::kMinLength;

SimDaqAttributes& attributes(const SimRequest& r) {
    return *r.state.daqOf(r.h.classId);
}

// maxCount 0: one dataset without a count byte; otherwise a count byte and up
// to maxCount datasets, as many as fit the reply.
SimReply datasets(const SimRequest& r, int maxCount) {
    const bool list = maxCount > 0;
    const int limit = std::min(r.options.maxReplyPayload, kMaxFramePayload);
    SimAnswer::Bytes b;
    if (list) b.push_back(0);
    const int wanted = list ? std::min(maxCount, SimDaqClass::kMaxDatasetsPerReply) : 1;
    int taken = r.acquisition.queue().takeBatch(b, wanted, limit);
    if (r.options.fullBatches) {
        int direct = 0;
        while (taken < wanted) {
            std::vector<uint8_t> one = r.acquisition.measureNow();
            if (one.empty() || static_cast<int64_t>(b.size() + one.size()) > limit) break;
            b.insert(b.end(), one.begin(), one.end());
            ++taken;
            ++direct;
        }
        r.acquisition.queue().countDirect(static_cast<uint64_t>(direct));
    }
    if (taken == 0) return SimAnswer::nak(e_vcerrNoData);
    if (list) b[0] = static_cast<uint8_t>(taken);
    return SimAnswer::methodReply(r, std::move(b));
}

}  // namespace

uint8_t SimDaqClass::instanceStatus(const SimRequest& r) {
    if (r.h.classId == SimInstrumentState::kDaqBaseClass || r.h.instance > kInstances) return e_vcerrUnknownInstance;
    return 0;
}

SimReply SimDaqClass::activeInstance(const SimRequest& r) {
    return SimAnswer::field(r, attributes(r).activeInstance);
}

SimReply SimDaqClass::queued(const SimRequest& r) {
    return SimAnswer::u16(r, static_cast<uint16_t>(std::min(r.acquisition.queue().size(), 0xFFFF)));
}

SimReply SimDaqClass::method(const SimRequest& r) {
    return SimAnswer::field(r, attributes(r).method);
}

SimReply SimDaqClass::value4(const SimRequest& r) {
    return SimAnswer::field(r, attributes(r).value4);
}

// The counter travels as its low 32 bits.
SimReply SimDaqClass::produced(const SimRequest& r) {
    return SimAnswer::u32(r, static_cast<uint32_t>(r.acquisition.queue().produced()));
}

SimReply SimDaqClass::resetAttributes(const SimRequest& r) {
    attributes(r) = SimDaqAttributes();
    return SimAnswer::response(r);
}

SimReply SimDaqClass::activeInstanceWord(const SimRequest& r) {
    return SimAnswer::u16(r, attributes(r).activeInstance);
}

SimReply SimDaqClass::oneDataset(const SimRequest& r) {
    return datasets(r, 0);
}

SimReply SimDaqClass::datasetList(const SimRequest& r) {
    if (r.n < 2) return SimAnswer::nak(e_vcerrParamRange);
    const int wanted = getBE16(r.p);
    if (wanted == 0) return SimAnswer::nak(e_vcerrParamRange);
    return datasets(r, wanted);
}
