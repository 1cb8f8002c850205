#include "RfLoadVectors.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kvt2test {
namespace {

constexpr const char* kFile = KVT2_SOURCE_DIR "/tests/data/rf_loads.csv";
constexpr int kColumns = 10;

double number(const std::string& cell, const std::string& line) {
    char* end = nullptr;
    const double v = std::strtod(cell.c_str(), &end);
    if (cell.empty() || *end != '\0') throw std::runtime_error(std::string(kFile) + ": not a number in: " + line);
    return v;
}

std::vector<RfLoadVector> readFile() {
    std::ifstream in(kFile);
    if (!in) throw std::runtime_error(std::string("cannot read ") + kFile);
    std::vector<RfLoadVector> rows;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
        if (!line.empty() && line.back() == ',') cells.emplace_back();
        if (cells.size() != kColumns) throw std::runtime_error(std::string(kFile) + ": wrong column count: " + line);
        RfLoadVector v;
        v.load = cells[0];
        v.r = number(cells[1], line);
        v.x = number(cells[2], line);
        v.z0 = number(cells[3], line);
        v.gammaMag = number(cells[4], line);
        v.gammaDeg = number(cells[5], line);
        v.vswr = number(cells[6], line);
        v.returnLossDb = number(cells[7], line);
        v.mismatchLossDb = number(cells[8], line);
        if (cells[9] == "yes") {
            v.forwardPower = RfLoadVector::ForwardPower::Yes;
        } else if (cells[9] == "no") {
            v.forwardPower = RfLoadVector::ForwardPower::No;
        } else if (cells[9].empty()) {
            v.forwardPower = RfLoadVector::ForwardPower::NotGiven;
        } else {
            throw std::runtime_error(std::string(kFile) + ": forward_power is yes, no or empty: " + line);
        }
        rows.push_back(v);
    }
    return rows;
}

}  // namespace

const std::vector<RfLoadVector>& rfLoadVectors() {
    static const std::vector<RfLoadVector> rows = readFile();
    return rows;
}

const RfLoadVector& rfLoadVector(const std::string& prefix) {
    for (const RfLoadVector& v : rfLoadVectors())
        if (v.load.compare(0, prefix.size(), prefix) == 0) return v;
    throw std::runtime_error(std::string(kFile) + ": no load \"" + prefix + "...\"");
}

}  // namespace kvt2test
