// What a scan measured, per product: how many measurements, and the least,
// mean, greatest value and standard deviation of |Z|, phase, power and VSWR.
// Printed by `kvt2 scan --summary` at the end of a scan and by
// `kvt2 summary FILE` for a saved CSV.
#pragma once

#include "MeasurementProduct.h"

#include <cstddef>
#include <istream>
#include <map>
#include <optional>
#include <string>

struct KVT2_Measurement;

class ScanSummary {
public:
    // Running statistics of one quantity (Welford's update, so a long scan
    // loses no precision). Values that are not finite are left out.
    class Stats {
    public:
        void add(double v);
        std::size_t count() const { return n_; }
        // NaN while there is no value
        double min() const;
        double max() const;
        double mean() const;
        // Sample standard deviation (divisor n - 1): the spread of the load the
        // measurements sample. NaN below two values.
        double stddev() const;

    private:
        std::size_t n_ = 0;
        double mean_ = 0, m2_ = 0, min_ = 0, max_ = 0;
    };

    struct Product {
        std::size_t measurements = 0;
        Stats impedance, phase, power, vswr;
        std::size_t vswrUndefined = 0;  // measurements without a finite VSWR
    };

    // z0: the reference impedance for VSWR where it is computed here
    explicit ScanSummary(double z0);

    void add(const KVT2_Measurement& m);
    // vswr: NaN or infinite when undefined for this measurement
    void add(const MeasurementProduct& product, double impedance, double phase, double power, double vswr);

    // From a scan CSV. VSWR against z0 from the resistance and reactance when
    // z0 is given; without it the file's "vswr" column (written against the
    // scan's reference), or 50 Ω when the file has no such column. Throws
    // std::runtime_error when the file is not a scan CSV.
    static ScanSummary fromCsv(std::istream& in, std::optional<double> z0 = std::nullopt);

    const std::map<MeasurementProduct, Product>& products() const { return products_; }
    std::size_t skippedRows() const { return skippedRows_; }

    // A text table no wider than 80 columns, ending in a newline.
    std::string format() const;

private:
    double z0_;
    std::map<MeasurementProduct, Product> products_;
    std::size_t skippedRows_ = 0;
    std::size_t firstSkippedLine_ = 0;
};
