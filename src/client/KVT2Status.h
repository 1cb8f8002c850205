// The library's own statuses, numbered on from the protocol's (VCErrCode,
// 0 to 33): what the instrument client refuses a call with. The exports add
// KVT2_STATUS_BASE; the message table of the exports names a text for each.
// A status marked "+ i" is the first of a family, one per fundamental (i =
// 0..2), per fundamental and harmonic or state (4 x i + k) or per state (j).
#pragma once

#include "velkcomm/VCStatus.h"

enum KVT2Status : int {
    e_vcerrBadArgument = 40,      // a null record
    e_vcerrBadHandle = 41,        // no call returns it; the table has its text
    e_vcerrBadIsAuto = 42,        // attenuation: IsAuto above 1
    e_vcerrBadCurrentAtten = 43,  // attenuation not one of the allowed steps
    e_vcerrBadVoltageAtten = 44,
    e_vcerrBadResetDelay = 45,
    e_vcerrBadNumFunds = 46,
    e_vcerrBadFreq = 47,          // + i
    e_vcerrBadHarmSel = 50,       // + 4 x i + harmonic - 1
    e_vcerrHarmTooHigh = 62,      // + 4 x i + harmonic - 1
    e_vcerrBadIMF2 = 74,          // + i
    e_vcerrBadIMSel = 77,         // + i
    e_vcerrImdOutOfRange = 80,    // + i
    e_vcerrBadDetFilter = 83,     // + i
    e_vcerrBadMeasMode = 86,      // + i
    e_vcerrBadTrackingMode = 89,  // + i
    e_vcerrBadViTrackSel = 92,    // + i
    e_vcerrBadINoise = 95,        // + i
    e_vcerrBadVNoise = 98,        // + i
    e_vcerrBadStateFreq = 101,    // + 4 x i + state index
    e_vcerrBadNumStates = 113,
    e_vcerrStateOverlap = 114,    // + j: state delay before the previous state's end
    e_vcerrStateDelayHigh = 118,  // + j
    e_vcerrStateDurShort = 122,   // + j
    e_vcerrStateDurLong = 126,    // + j
    e_vcerrPeriodShort = 130,
    e_vcerrPeriodRange = 131,
    e_vcerrBadComponent = 132,
    e_vcerrTooManyComponents = 133,
    e_vcerrBadPulseSyncDelay = 134,
    e_vcerrBadUpdateRate = 135,
    e_vcerrStdCfgNotInit = 136,  // kvt2dll_setStdConfig before kvt2dll_initStdConfig
    e_vcerrBadWinSize = 137,
    e_vcerrTooManyMeasurements = 138,
    // The highest status with a text of its own; every larger one shares the
    // table's last text.
    e_vcerrLastLibraryStatus = e_vcerrTooManyMeasurements
};
