/*
 * Keeps the entry keys of one time stamp at a time; a new stamp discards them.
 */
#include "DatasetCounter.h"

bool DatasetCounter::sameStamp(const VCT_timestamp& t) const {
    return any_ && t.date == stamp_.date && t.time == stamp_.time && t.microseconds == stamp_.microseconds;
}

bool DatasetCounter::accept(const KVT2_DatasetHeader& header, const KVT2_Measurement& m) {
    if (!sameStamp(header.timestamp)) {
        any_ = true;
        stamp_ = header.timestamp;
        seen_.clear();
        ++started_;
    }
    if (!seen_.insert({m.fund, m.harmonic, m.imdOrder, m.state}).second) return false;
    // Reached only after a successful insert, so repeated entries cannot count a dataset twice.
    if (seen_.size() == header.numEntries) ++complete_;
    return true;
}
