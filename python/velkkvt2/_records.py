"""ctypes images of the records that cross the library's C interface.

Each layout must match include/VelkKVT2API.h byte for byte; the sizes are
checked when the binding loads (see ``check_sizes``).
"""
from __future__ import annotations

import ctypes

from .status import STATUS_BASE, Status

#: Return value of status code 0; an export returns it plus the status code.
KVT2_STATUS_BASE = STATUS_BASE
#: Return value of a call that succeeded.
KVT2_SUCCESS = Status.SUCCESS
MAX_FUNDAMENTALS = 3
MAX_STATES = 4


class KVT2_Revision(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char * 256),
                ("major", ctypes.c_uint16),
                ("minor", ctypes.c_uint16),
                ("build", ctypes.c_uint32)]


class KVT2_SystemInfo(ctypes.Structure):
    _fields_ = [("component", ctypes.c_int32),
                ("secondText", ctypes.c_char * 128),
                ("firstText", ctypes.c_char * 128),
                ("thirdText", ctypes.c_char * 128)]


class KVT_attn(ctypes.Structure):
    _fields_ = [("IsAuto", ctypes.c_uint8),
                ("Voltage", ctypes.c_uint8),
                ("Current", ctypes.c_uint8),
                ("ResetDelay", ctypes.c_uint8)]


class KVT2_AvgConfig(ctypes.Structure):
    _fields_ = [("IsEnabled", ctypes.c_uint8),
                ("_reserved", ctypes.c_uint8 * 3),
                ("WinSize", ctypes.c_uint32)]


class KVT2_StdConfig(ctypes.Structure):
    _fields_ = [("NumFunds", ctypes.c_uint32),
                ("PulseSyncDelay", ctypes.c_uint32),
                ("DataUpdateRate", ctypes.c_uint32),
                ("NumStates", ctypes.c_uint32),
                ("PulsePeriod", ctypes.c_uint32)]


class KVT2_Fundamental(ctypes.Structure):
    _fields_ = [("Freq", ctypes.c_uint32),
                ("FundSel", ctypes.c_uint32),
                ("HarmSel", ctypes.c_uint32 * 4),
                ("IMF2", ctypes.c_uint32),
                ("IMSel", ctypes.c_uint32),
                ("DetFilter", ctypes.c_uint32),
                ("vNoiseLevel", ctypes.c_float),
                ("iNoiseLevel", ctypes.c_float),
                ("viTrackSel", ctypes.c_uint32),
                ("MeasMode", ctypes.c_uint32),
                ("TrackingMode", ctypes.c_uint32),
                ("StateFreq", ctypes.c_uint32 * 4)]


class KVT2_State(ctypes.Structure):
    _fields_ = [("TrkStateDelay", ctypes.c_uint32),
                ("TrkStateDur", ctypes.c_uint32),
                ("TrkStateNumFrames", ctypes.c_uint32)]


class VCT_datetime(ctypes.Structure):
    _fields_ = [(name, ctypes.c_uint16) for name in
                ("year", "month", "day", "hour", "minute", "second",
                 "millisecond", "microsecond")]


class VCT_timestamp(ctypes.Structure):
    _fields_ = [("date", ctypes.c_uint32),
                ("time", ctypes.c_uint32),
                ("microseconds", ctypes.c_uint32)]


class KVT2_DatasetHeader(ctypes.Structure):
    _fields_ = [("flags", ctypes.c_uint32),
                ("numEntries", ctypes.c_uint16),
                ("_pad0", ctypes.c_uint8 * 2),
                ("timestamp", VCT_timestamp),
                ("fundStatus", ctypes.c_uint8 * 3),
                ("_pad1", ctypes.c_uint8)]


class KVT2_Measurement(ctypes.Structure):
    _fields_ = [("fund", ctypes.c_uint8),
                ("harmonic", ctypes.c_uint8),
                ("imdOrder", ctypes.c_int8),
                ("state", ctypes.c_uint8),
                ("statusA", ctypes.c_uint8),
                ("statusB", ctypes.c_uint8),
                ("_pad0", ctypes.c_uint8 * 2),
                ("value", ctypes.c_int32),
                ("voltage", ctypes.c_float),
                ("current", ctypes.c_float),
                ("phase", ctypes.c_float),
                ("impedance", ctypes.c_double),
                ("resistance", ctypes.c_double),
                ("reactance", ctypes.c_double),
                ("power", ctypes.c_double),
                ("forwardPower", ctypes.c_double),
                ("reflectedPower", ctypes.c_double)]


class KVT2_ErrorInfo(ctypes.Structure):
    _fields_ = [("code", ctypes.c_int32),
                ("text", ctypes.c_char * 256)]


#: The C sizes of the records, as the library's header pins them.
C_SIZES = {
    KVT2_Revision: 264, KVT2_SystemInfo: 388, KVT_attn: 4, KVT2_AvgConfig: 8,
    KVT2_StdConfig: 20, KVT2_Fundamental: 72, KVT2_State: 12,
    VCT_datetime: 16, KVT2_DatasetHeader: 24, KVT2_Measurement: 72,
    KVT2_ErrorInfo: 260,
}


def check_sizes() -> None:
    """Refuses to run with a record whose ctypes image differs from C."""
    for record, size in C_SIZES.items():
        if ctypes.sizeof(record) != size:
            raise ImportError(
                f"{record.__name__} is {ctypes.sizeof(record)} bytes here, "
                f"{size} in the library")
