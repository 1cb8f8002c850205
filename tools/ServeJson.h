// The JSON that `kvt2 serve` sends: a dataset (its measurements exactly as
// `kvt2 scan --format jsonl` writes them, so the fields, units and numbers
// match), the latest dataset per instrument, and the instruments with their
// connection state, identity and configuration. Every text from the command
// line or the instrument is escaped; bytes that are not UTF-8 become U+FFFD.
#pragma once

#include "InstrumentMonitor.h"

#include <string>
#include <vector>

class ServeJson {
public:
    // A JSON string literal of `text`, quotes included.
    static std::string quote(const std::string& text);

    // {"instrument":0,"host":"...","number":N,"time":"...","flags":F,
    //  "received_unix_s":T,"measurements":[<scan JSON lines>]}
    static std::string dataset(int index, const std::string& host, const MeasuredDataset& d, double z0);
    // {"index":0,"host":...,"state":"connected","connected":true,"message":"",
    //  "datasets":N,"reconnects":N,"identity":{...},"configuration":{...}}
    static std::string instrument(const InstrumentMonitor::Status& s);
    // {"z0_ohm":50,"instruments":[instrument...]}
    static std::string instruments(const std::vector<InstrumentMonitor::Status>& all, double z0);
    // {"z0_ohm":50,"instruments":[{"index","host","state","connected","dataset":dataset|null}]}
    static std::string latest(const std::vector<InstrumentMonitor::Status>& all, double z0);
};
