// The kvt2 program of this build tree, run the way a user types it: the
// arguments are split at blanks, the run has a time limit and its output is
// captured. For the tests of the tools.
//
//   ProcessRun r = kvt2test::runKvt2(std::string("info ") + sim.host() + " -q");
#pragma once

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TextParts.h"

namespace kvt2test {

// The path of program (kvt2, kvt2sim, kvt2demo) in this build tree followed
// by the words of args.
inline std::vector<std::string> programCommand(const std::string& program, const std::string& args) {
    std::vector<std::string> v{std::string(KVT2_BINARY_DIR) + "/" + program};
    const std::vector<std::string> w = words(args);
    v.insert(v.end(), w.begin(), w.end());
    return v;
}

// The kvt2 program's path followed by the words of args.
inline std::vector<std::string> kvt2Command(const std::string& args) {
    return programCommand("kvt2", args);
}

// Runs kvt2 with args to its end, at most limitMs.
inline ProcessRun runKvt2(const std::string& args, bool mergeStderr = false, int limitMs = 30000,
                          const std::vector<std::string>& env = {}) {
    return runToEnd(kvt2Command(args), mergeStderr, limitMs, env);
}

}  // namespace kvt2test
