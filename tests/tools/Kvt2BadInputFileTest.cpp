// A CSV file that is no scan, given to the commands that read one: each
// refuses it with an error that names the file and the line, and exits 1.
#include <gtest/gtest.h>

#include <string>

#include "Kvt2Run.h"
#include "TempDir.h"

TEST(Kvt2BadInputFile, ErrorsNameTheFileAndTheLine) {
    kvt2test::TempDir dir;
    const std::string file = dir.write("not-a-scan.csv", "a,b,c\n1,2,3\n");
    const std::string svg = dir.file("out.svg");
    for (const std::string& args : {"plot --input " + file + " --output " + svg,
                                    "plot --input " + file + " --smith --output " + svg, "summary " + file}) {
        SCOPED_TRACE(args);
        const ProcessRun r = kvt2test::runKvt2(args);
        EXPECT_EQ(1, r.exitCode) << r.err;
        EXPECT_EQ(0u, r.err.rfind("kvt2: " + file + ": line 1: not a scan CSV", 0)) << r.err;
    }
}
