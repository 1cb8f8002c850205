// How the data model numbers harmonics, for every place that turns a
// harmonic selection into measured products or frequencies and back.
#pragma once

// A product's harmonic number is the multiple of its fundamental's frequency
// it lies at: 1 is the fundamental itself (also for an intermodulation
// product), 2 the first harmonic above it. A harmonic selection counts from
// the fundamental instead: selection k = 1..4 (bit k of StdCfgFund::HarmSel,
// KVT2_Fundamental::HarmSel[k - 1] at the exports) is the product at
// (k + 1) x the fundamental, harmonic number k + 1; bit 0 of the selection
// stands for the fundamental. Every conversion between the two goes through
// this class.
class HarmonicNumbering {
public:
    static constexpr int kFirstSelection = 1;
    static constexpr int kLastSelection = 4;

    // The harmonic number of selection k.
    static constexpr int multipleOf(int selection) { return selection + 1; }
    // The selection of harmonic number h.
    static constexpr int selectionOf(int multiple) { return multiple - 1; }
};
