#include "SimInstrumentState.h"

#include <algorithm>
#include <cstring>

namespace {

void copyText(char* field, int capacity, const std::string& text) {
    // Clearing the field and copying at most capacity - 1 characters keeps it zero-terminated:
    // with capacity 8, a ten-letter text is cut to seven letters and a zero.
    std::memset(field, 0, static_cast<size_t>(capacity));
    std::strncpy(field, text.c_str(), static_cast<size_t>(capacity - 1));
}

}  // namespace

SimInstrumentState::SimInstrumentState(const SimOptions& options)
    : clock(options.clockSkewMs * 1000),
      features(options.features.empty() ? SimOptions::defaultFeatures() : options.features),
      components(options.components.empty() ? SimOptions::defaultComponents() : options.components) {
    VCT_identity id;
    std::memset(&id, 0, sizeof(id));
    id.identityWord1 = 1;
    id.identityWord2 = 1;
    copyText(id.name, static_cast<int>(sizeof(id.name)), options.identityName);
    id.revision[0] = options.revisionMajor;
    id.revision[1] = options.revisionMinor;
    id.revisionCode = options.revisionCode;
    id.identityPair[0] = 0;
    id.identityPair[1] = 1;
    id.identityKind = 1;  // an instrument
    identity.setRecord(id);
    // The instrument's standard configurations start from the object defaults
    // with one fundamental at 13.56 MHz, so a fresh instrument measures something.
    for (StdCfgObj* cfg : {&stdCfg, &stdCalCfg}) {
        StdCfgFund f;
        std::memset(&f, 0, sizeof(f));
        cfg->clearFundamentals();
        cfg->setNumFundamentals(1);
        cfg->getFundamental(f, 0);
        f.Freq = 13560000;
        for (uint32_t& s : f.StateFreq) s = 13560000;
        cfg->setFundamental(f, 0);
    }
}

StdCfgObj* SimInstrumentState::stdConfigOf(uint8_t classId) {
    if (classId == kStdCfgClass) return &stdCfg;
    if (classId == kStdCalCfgClass) return &stdCalCfg;
    return nullptr;
}

SimDaqAttributes* SimInstrumentState::daqOf(uint8_t classId) {
    switch (classId) {
        case kDaqBaseClass:
            return &daq[0];
        case kStdDaqClass:
            return &daq[1];
        case kStdCalDaqClass:
            return &daq[2];
        default:
            return nullptr;
    }
}

const SimFeature* SimInstrumentState::feature(uint8_t number) const {
    // Number 0 matches nothing, even if an entry carries it.
    for (const SimFeature& f : features)
        if (f.number == number && number != 0) return &f;
    return nullptr;
}

bool SimInstrumentState::componentInfo(uint8_t number, ComponentInfoObj& out) const {
    // Numbers start at 1, so component 1 is list entry 0; the fixed limit and the length of the
    // configured list both apply.
    if (number < 1 || number > kComponents || number > components.size()) return false;
    const SimComponent& c = components[number - 1];
    ComponentInfoData d;
    std::memset(&d, 0, sizeof(d));
    copyText(d.Text1, ComponentInfoData::kTextSize, c.text1);
    copyText(d.Text2, ComponentInfoData::kTextSize, c.text2);
    copyText(d.Text3, ComponentInfoData::kTextSize, c.text3);
    d.Value1 = c.value1;
    d.Value2 = c.value2;
    d.Value3 = c.value3;
    // The sensor head carries a small calibration table.
    ComponentInfoEntry table[2] = {{{1.0f, 0.0f, 0.0f, 50.0f, 1.0f}}, {{1.02f, 0.01f, 0.0f, 50.0f, 1.0f}}};
    if (number == 1) {
        d.NumEntries = 2;
        d.p_table = table;
    }
    out.setInfo(&d);
    return true;
}

uint8_t SimInstrumentState::allocateConnection() {
    // Takes the lowest free number: with 1 and 3 in use the next is 2. 0 is left out because it
    // reports that all 255 are taken.
    for (int i = 1; i <= 255; ++i)
        if (!connInUse_[i]) {
            connInUse_[i] = true;
            return static_cast<uint8_t>(i);
        }
    return 0;
}

void SimInstrumentState::releaseConnection(uint8_t inst) {
    // A session that has not created a connection carries 0, which has nothing to free.
    if (inst != 0) connInUse_[inst] = false;
}

int SimInstrumentState::connectionsInUse() const {
    return static_cast<int>(std::count(std::begin(connInUse_) + 1, std::end(connInUse_), true));
}
