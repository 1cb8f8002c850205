// The shared RF test vectors (tests/data/rf_loads.csv): loads with their
// reflection coefficient, VSWR and losses, and whether the library reports
// forward power for them. The C++ tests of the measured load, of the tool's
// load arithmetic and of the kvt2 command line read them here; the Python
// tests read the same file, so that all of them agree by construction.
//
//   for (const kvt2test::RfLoadVector& v : kvt2test::rfLoadVectors()) ...
//   const auto& load = kvt2test::rfLoadVector("25 ohm: ");
#pragma once

#include <string>
#include <vector>

namespace kvt2test {

struct RfLoadVector {
    std::string load;  // what the row shows
    double r, x, z0;   // R + jX on a line of Z0, ohms
    double gammaMag, gammaDeg, vswr, returnLossDb, mismatchLossDb;
    enum class ForwardPower { NotGiven, Yes, No } forwardPower;
};

// Every row of the file; throws std::runtime_error when it cannot be read or
// a row does not have every column.
const std::vector<RfLoadVector>& rfLoadVectors();
// The row whose description starts with prefix; throws when there is none.
const RfLoadVector& rfLoadVector(const std::string& prefix);

}  // namespace kvt2test
