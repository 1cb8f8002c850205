// What the tool compares after setting a configuration: the fields as the
// library carries them to the instrument and back, and nothing it drops.
#include "Kvt2Session.h"

#include <gtest/gtest.h>

namespace {

InstrumentConfig oneFundamental() {
    InstrumentConfig c;
    c.std.NumFunds = 1;
    c.std.PulseSyncDelay = 1000;
    c.std.DataUpdateRate = 20;
    c.std.NumStates = 1;
    c.std.PulsePeriod = 1000;
    KVT2_Fundamental& f = c.funds[0];
    f.Freq = 13560000;
    f.FundSel = 1;
    f.HarmSel[0] = 1;
    f.DetFilter = 1;
    f.vNoiseLevel = 2.5f;
    f.iNoiseLevel = 0.03f;
    f.viTrackSel = 1;
    f.TrackingMode = 1;
    f.StateFreq[0] = 13560000;
    c.avg.IsEnabled = 1;
    c.avg.WinSize = 4;
    c.hasStd = c.hasAvg = true;
    return c;
}

}  // namespace

TEST(Kvt2SessionTest, TheSameConfigurationReadBackHasNoDifference) {
    EXPECT_EQ("", Kvt2Session::difference(oneFundamental(), oneFundamental()));
}

TEST(Kvt2SessionTest, WhatTheLibraryDoesNotCarryIsNotADifference) {
    InstrumentConfig wanted = oneFundamental(), back = oneFundamental();
    wanted.funds[0].HarmSel[1] = 7;      // only exactly 1 selects
    wanted.funds[0].StateFreq[2] = 5;    // state frequencies count in the pulsed mode only
    wanted.funds[1].Freq = 27000000;     // not in use
    wanted.states[0].TrkStateDur = 999;  // states count in the pulsed mode only
    wanted.std.DataUpdateRate = 1;       // the library raises it to 2
    back.std.DataUpdateRate = 2;
    wanted.avg.IsEnabled = 0;  // the window of averaging that is off
    back.avg.IsEnabled = 0;
    back.avg.WinSize = 0;
    EXPECT_EQ("", Kvt2Session::difference(wanted, back));
}

TEST(Kvt2SessionTest, EveryCarriedFieldIsCompared) {
    const struct {
        const char* name;
        void (*change)(InstrumentConfig&);
    } cases[] = {
        {"StdCfg.Fund.NumberOf", [](InstrumentConfig& c) { c.std.NumFunds = 2; }},
        {"StdCfg.PulseSyncDelay", [](InstrumentConfig& c) { c.std.PulseSyncDelay = 2400; }},
        {"StdCfg.DataUpdateRate", [](InstrumentConfig& c) { c.std.DataUpdateRate = 10; }},
        {"StdCfg.Fund1.Freq", [](InstrumentConfig& c) { c.funds[0].Freq = 2000000; }},
        {"StdCfg.Fund1.HarmSel[0]", [](InstrumentConfig& c) { c.funds[0].HarmSel[0] = 0; }},
        {"StdCfg.Fund1.DetFilter", [](InstrumentConfig& c) { c.funds[0].DetFilter = 2; }},
        {"StdCfg.Fund1.vNoiseLevel", [](InstrumentConfig& c) { c.funds[0].vNoiseLevel = 2.0f; }},
        {"StdCfg.Fund1.MeasMode", [](InstrumentConfig& c) { c.funds[0].MeasMode = 2; }},
        {"AvgEx.IsEnabled", [](InstrumentConfig& c) { c.avg.IsEnabled = 0; }},
        {"AvgEx.WinSize", [](InstrumentConfig& c) { c.avg.WinSize = 8; }},
    };
    for (const auto& k : cases) {
        InstrumentConfig back = oneFundamental();
        k.change(back);
        const std::string d = Kvt2Session::difference(oneFundamental(), back);
        EXPECT_EQ(0u, d.find(k.name)) << k.name << ": " << d;
    }
    InstrumentConfig pulsed = oneFundamental(), back = oneFundamental();
    pulsed.funds[0].MeasMode = back.funds[0].MeasMode = 2;
    back.states[0].TrkStateDur = 50;
    EXPECT_EQ(0u, Kvt2Session::difference(pulsed, back).find("StdCfg.States1.TrkStateDur"));
}
