// kvt2 plot: reading a saved scan CSV and drawing its chart.
#include "MeasurementWriter.h"
#include "SvgPlot.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

TEST(SvgPlotTest, ReadsTheChosenComponentWithRelativeTime) {
  std::string csv = std::string(MeasurementWriter::csvHeader()) + "\n" +
                    "2021-04-20T13:05:09.000000,1,1,0,1,10,0.2,5,50,49,4,2,2,0\n"
                    "2021-04-20T13:05:09.000000,1,2,0,1,1,0.1,0,10,10,0,0.1,0,0\n"
                    "2021-04-20T13:05:10.500000,1,1,0,1,10,0.1,-3,100,99,-5,1,1.125,0.125\n";
  auto s = SvgPlot::fromCsv(csv, 1, 1, 0, 1);
  ASSERT_EQ(2u, s.size());
  EXPECT_DOUBLE_EQ(0.0, s[0].t);
  EXPECT_NEAR(1.5, s[1].t, 1e-9);
  EXPECT_DOUBLE_EQ(100.0, s[1].impedance);
  EXPECT_DOUBLE_EQ(-3.0, s[1].phase);
  EXPECT_DOUBLE_EQ(1.125, s[1].forward);
  EXPECT_DOUBLE_EQ(0.125, s[1].reflected);
}

TEST(SvgPlotTest, RefusesAFileThatIsNotAScan) {
  EXPECT_THROW(SvgPlot::fromCsv("a,b,c\n1,2,3\n", 1, 1, 0, 1), std::runtime_error);
  EXPECT_THROW(SvgPlot::fromCsv("", 1, 1, 0, 1), std::runtime_error);
}

TEST(SvgPlotTest, RendersFourSeriesAndEscapesTheTitle) {
  std::vector<SvgPlot::Sample> samples{{0, 50, 1, 2, 0}, {1, 55, 2, 2.1, 0.1}, {2, 60, 3, 2.2, 0.2}};
  std::string svg = SvgPlot::render(samples, "load <A&B>");
  EXPECT_EQ(0u, svg.find("<svg "));
  EXPECT_NE(std::string::npos, svg.find("</svg>"));
  size_t polylines = 0;
  for (size_t p = svg.find("<polyline"); p != std::string::npos; p = svg.find("<polyline", p + 1))
    ++polylines;
  EXPECT_EQ(4u, polylines);
  EXPECT_NE(std::string::npos, svg.find("load &lt;A&amp;B&gt;"));
  EXPECT_EQ(std::string::npos, svg.find("<A&B>"));
}

TEST(SvgPlotTest, EmptyScanStillGivesAValidDocument) {
  std::string svg = SvgPlot::render({}, "nothing");
  EXPECT_NE(std::string::npos, svg.find("no samples"));
  EXPECT_NE(std::string::npos, svg.find("</svg>"));
}
