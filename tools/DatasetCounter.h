// Groups the measurement entries the library hands out one at a time into
// datasets by their header's time stamp: counts the complete datasets and
// recognises a dataset that is handed out a second time in a row, whose
// entries must not be written again.
#pragma once

#include "VelkKVT2API.h"

#include <set>
#include <tuple>

class DatasetCounter {
public:
    // Whether the entry is new. An entry whose (fund, harmonic, imd order,
    // state) was already seen under the same time stamp repeats its dataset.
    bool accept(const KVT2_DatasetHeader& header, const KVT2_Measurement& m);
    // Datasets of which every entry (the header's numEntries) has been accepted.
    long complete() const { return complete_; }
    // Datasets of which at least one entry has been accepted.
    long started() const { return started_; }

private:
    bool sameStamp(const VCT_timestamp& t) const;

    long complete_ = 0;
    long started_ = 0;
    bool any_ = false;
    VCT_timestamp stamp_{};
    std::set<std::tuple<int, int, int, int>> seen_;
};
