// The /metrics page of `kvt2 serve` in the Prometheus text exposition
// format: per measured product of each connected instrument its voltage,
// current, phase, impedance, power, forward and reflected power (where the
// library gives them), |Γ|, VSWR and return loss, labelled with the
// instrument and the product; per instrument whether it is connected, its
// datasets and reconnects, and when its last dataset came; and the events
// the stream dropped for slow clients. A product the instrument no longer
// reports has no line.
#pragma once

#include "InstrumentMonitor.h"

#include <string>
#include <vector>

class MetricsText {
public:
    // A label value with backslash, double quote and line feed escaped, and
    // bytes that are not UTF-8 replaced by U+FFFD.
    static std::string labelValue(const std::string& text);
    // A sample value: `digits` significant digits, "+Inf", "-Inf" or "NaN".
    static std::string value(double v, int digits = 10);

    static std::string render(const std::vector<InstrumentMonitor::Status>& instruments, double z0,
                              unsigned long long droppedEvents, std::size_t streamClients);
};
