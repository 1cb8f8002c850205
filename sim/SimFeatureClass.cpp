#include "SimFeatureClass.h"

#include <cstring>

#include "SimInstrumentState.h"
#include "device/FeatureObj.h"

namespace {

// The feature the request addresses, as the object that travels.
void fill(const SimRequest& r, FeatureObj& obj) {
    const SimFeature* f = r.state.feature(r.h.instance);
    std::memset(&obj.data_, 0, sizeof(obj.data_));
    std::strncpy(obj.data_.Name, f->name.c_str(), FeatureData::kNameSize - 1);
    obj.data_.Available = f->available ? 1 : 0;
    obj.data_.Value = f->value;
}

}  // namespace

uint8_t SimFeatureClass::instanceStatus(const SimRequest& r) {
    return r.state.feature(r.h.instance) != nullptr ? 0 : e_vcerrUnknownInstance;
}

// A count byte, then (class, instance) for each feature.
SimReply SimFeatureClass::instanceList(const SimRequest& r) {
    SimAnswer::Bytes b;
    b.push_back(0);
    for (const SimFeature& f : r.state.features) {
        if (f.number == 0 || b[0] == 0xFF) continue;
        b.push_back(SimInstrumentState::kFeatureClass);
        b.push_back(f.number);
        ++b[0];
    }
    return SimAnswer::response(r, std::move(b));
}

SimReply SimFeatureClass::getAll(const SimRequest& r) {
    FeatureObj obj;
    fill(r, obj);
    return SimAnswer::object(r, obj);
}

SimReply SimFeatureClass::name(const SimRequest& r) {
    FeatureObj obj;
    fill(r, obj);
    return SimAnswer::text(r, obj.data_.Name);
}

SimReply SimFeatureClass::available(const SimRequest& r) {
    FeatureObj obj;
    fill(r, obj);
    return SimAnswer::u32(r, obj.data_.Available);
}

SimReply SimFeatureClass::value(const SimRequest& r) {
    FeatureObj obj;
    fill(r, obj);
    SimAnswer::Bytes b(4);
    putBEFloat(b.data(), obj.data_.Value);
    return SimAnswer::response(r, std::move(b));
}
