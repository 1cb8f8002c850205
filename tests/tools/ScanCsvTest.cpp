// Reading back a scan CSV row by row (kvt2 summary, kvt2 plot --smith): what
// counts as a value, and where the reader says the file went wrong.
#include "ScanCsv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

const char* const kHeader =
    "time,flags,fund,harmonic,imd,state,frequency_hz,voltage_v,current_a,phase_deg,impedance_ohm,"
    "resistance_ohm,reactance_ohm,power_w,forward_power_w,reflected_power_w,vswr\n";

}  // namespace

// A measurement is never infinite nor anywhere near 1e100: such a cell, like
// "nan" or an empty one, reads as NaN (the summary and the chart leave it out)
// instead of an infinity that turned every statistic of its product into inf.
TEST(ScanCsvTest, ValuesNoMeasurementHasReadAsNaN) {
    const struct {
        const char* cell;
        double read;  // NaN: not a value
    } cases[] = {
        {"50", 50},   {"-1e99", -1e99}, {"1e100", 1e100}, {"inf", NAN}, {"-inf", NAN}, {"1e999", NAN},
        {"nan", NAN}, {"1e101", NAN},   {"", NAN},        {"5x", NAN},  {"0x10", 16},  // strtod's hexadecimal is still a number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        std::istringstream in(std::string(kHeader) + "t,0,1,1,0,1,1,1,1,0," + c.cell + ",50,0,1,1,0," + c.cell + "\n");
        ScanCsv csv(in);
        ScanCsv::Row row;
        ASSERT_TRUE(csv.next(row));
        for (double v : {row.impedance, row.vswr}) {
            if (std::isnan(c.read))
                EXPECT_TRUE(std::isnan(v)) << v;
            else
                EXPECT_DOUBLE_EQ(c.read, v);
        }
        EXPECT_DOUBLE_EQ(50.0, row.resistance);
    }
}

TEST(ScanCsvTest, SaysWhereTheFileWentWrong) {
    try {
        std::istringstream in("time,fund\n1,2\n");
        ScanCsv csv(in);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("line 1: not a scan CSV: no column \"harmonic\"", e.what());
    }
    // rows it cannot read are skipped and the first of them named: blank
    // lines count as lines but not as rows
    std::istringstream in(std::string(kHeader) +
                          "t,0,1,1,0,1,1,1,1,0,50,50,0,1,1,0,1\n"
                          "\n"
                          "t,0,4,1,0,1,1,1,1,0,50,50,0,1,1,0,1\n"
                          "t,0,1,1\n");
    ScanCsv csv(in);
    ScanCsv::Row row;
    int read = 0;
    while (csv.next(row)) ++read;
    EXPECT_EQ(1, read);
    EXPECT_EQ(2u, csv.skippedRows());
    EXPECT_EQ(4u, csv.firstSkippedLine());
}
