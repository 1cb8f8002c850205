"""The library's return values by name.

Every function of the library returns ``STATUS_BASE`` plus a status code.
``Status`` names each return value that has a message of its own, with the
names of the C header (``KVT2_NO_DATA`` is ``Status.NO_DATA``) and, as each
member's docstring, the message ``kvt2dll_getLastError`` gives for it after
its "VelkKVT2 Error, " prefix. Return values without a member read
"Undefined.".

The header, the library's message table and this enum are checked against
each other by the library's tests (tests/api/StatusNamesTest.cpp): a status
added to one of them and not the others fails there.
"""
from enum import IntEnum

#: The return value of status code 0; success is ``STATUS_BASE + 1``.
STATUS_BASE = 0x2000001


class Status(IntEnum):
    """A return value of the library, by name."""

    UNKNOWN = STATUS_BASE + 0
    """Unknown error - host or client did not set an error code."""

    SUCCESS = STATUS_BASE + 1
    """No error - successful operation."""

    NOT_CONNECTED = STATUS_BASE + 2
    """Client not connected to host."""

    CONN_REJECTED = STATUS_BASE + 3
    """Client connection rejected by host."""

    UNKNOWN_MSG_ID = STATUS_BASE + 4
    """Unknown message ID received."""

    UNKNOWN_CONN_INST = STATUS_BASE + 5
    """Unknown connection instance ID received."""

    UNKNOWN_SERVICE = STATUS_BASE + 6
    """Unknown service code received."""

    UNKNOWN_CLASS = STATUS_BASE + 7
    """Unknown class ID received."""

    UNKNOWN_INSTANCE = STATUS_BASE + 8
    """Unknown object instance number received."""

    UNKNOWN_ATTRIBUTE = STATUS_BASE + 9
    """Unknown class attribute or method ID."""

    INVALID_LENGTH = STATUS_BASE + 10
    """Invalid packet length."""

    PARSE = STATUS_BASE + 11
    """Invalid packet data received - unable to parse."""

    INTEGRITY = STATUS_BASE + 12
    """Corrupted data section (invalid data integrity value)."""

    ACCESS = STATUS_BASE + 13
    """Client does not have proper access rights."""

    UNSOLICITED_RESPONSE = STATUS_BASE + 14
    """Received a response for a command that was not sent."""

    PARAM_RANGE = STATUS_BASE + 15
    """Invalid parameter value (out-of-range)."""

    NO_ROOM = STATUS_BASE + 16
    """Not enough room to store request data."""

    PROTOCOL_UNSUPPORTED = STATUS_BASE + 17
    """Client protocol is not supported by host."""

    FATAL = STATUS_BASE + 18
    """Fatal error occurred internal to the host or client."""

    NO_MEMORY = STATUS_BASE + 19
    """Not enough memory to complete allocation command."""

    NOT_IMPLEMENTED = STATUS_BASE + 20
    """The service code is known but not implemented."""

    NOT_ALLOWED = STATUS_BASE + 21
    """The service code is known but not allowed."""

    NOT_IDENTIFIED = STATUS_BASE + 22
    """The client did not identify itself to the host."""

    NO_DATA = STATUS_BASE + 23
    """No data available for data poll request."""

    INTERRUPT_SYNC = STATUS_BASE + 24
    """Interrupt out-of-sync."""

    TIMEOUT = STATUS_BASE + 25
    """Operation time-out."""

    COMM_FAILURE = STATUS_BASE + 26
    """Low-level communications failure (i.e. socket read/write error)."""

    FILE_IO = STATUS_BASE + 32
    """I/O file read/write error."""

    UNSUPPORTED_FEATURE = STATUS_BASE + 33
    """Unsupported feature for a specific model."""

    BAD_ARGUMENT = STATUS_BASE + 40
    """Invalid function call argument."""

    BAD_HANDLE = STATUS_BASE + 41
    """Invalid DLL handle."""

    BAD_IS_AUTO = STATUS_BASE + 42
    """Invalid AGC setting."""

    BAD_CURRENT_ATTEN = STATUS_BASE + 43
    """Invalid current attenuation."""

    BAD_VOLTAGE_ATTEN = STATUS_BASE + 44
    """Invalid voltage attenuation."""

    BAD_RESET_DELAY = STATUS_BASE + 45
    """Invalid attenuation reset delay."""

    BAD_NUM_FUNDS = STATUS_BASE + 46
    """Invalid number of fundamentals."""

    BAD_FREQ_FUND1 = STATUS_BASE + 47
    """Fundamental 1 frequency out of range."""

    BAD_FREQ_FUND2 = STATUS_BASE + 48
    """Fundamental 2 frequency out of range."""

    BAD_FREQ_FUND3 = STATUS_BASE + 49
    """Fundamental 3 frequency out of range."""

    BAD_HARM_SEL_FUND1_HARM1 = STATUS_BASE + 50
    """Fundamental 1 invalid harmonic 1."""

    BAD_HARM_SEL_FUND1_HARM2 = STATUS_BASE + 51
    """Fundamental 1 invalid harmonic 2."""

    BAD_HARM_SEL_FUND1_HARM3 = STATUS_BASE + 52
    """Fundamental 1 invalid harmonic 3."""

    BAD_HARM_SEL_FUND1_HARM4 = STATUS_BASE + 53
    """Fundamental 1 invalid harmonic 4."""

    BAD_HARM_SEL_FUND2_HARM1 = STATUS_BASE + 54
    """Fundamental 2 invalid harmonic 1."""

    BAD_HARM_SEL_FUND2_HARM2 = STATUS_BASE + 55
    """Fundamental 2 invalid harmonic 2."""

    BAD_HARM_SEL_FUND2_HARM3 = STATUS_BASE + 56
    """Fundamental 2 invalid harmonic 3."""

    BAD_HARM_SEL_FUND2_HARM4 = STATUS_BASE + 57
    """Fundamental 2 invalid harmonic 4."""

    BAD_HARM_SEL_FUND3_HARM1 = STATUS_BASE + 58
    """Fundamental 3 invalid harmonic 1."""

    BAD_HARM_SEL_FUND3_HARM2 = STATUS_BASE + 59
    """Fundamental 3 invalid harmonic 2."""

    BAD_HARM_SEL_FUND3_HARM3 = STATUS_BASE + 60
    """Fundamental 3 invalid harmonic 3."""

    BAD_HARM_SEL_FUND3_HARM4 = STATUS_BASE + 61
    """Fundamental 3 invalid harmonic 4."""

    HARM_TOO_HIGH_FUND1_HARM1 = STATUS_BASE + 62
    """Fundamental 1 harmonic 1 frequency out of range."""

    HARM_TOO_HIGH_FUND1_HARM2 = STATUS_BASE + 63
    """Fundamental 1 harmonic 2 frequency out of range."""

    HARM_TOO_HIGH_FUND1_HARM3 = STATUS_BASE + 64
    """Fundamental 1 harmonic 3 frequency out of range."""

    HARM_TOO_HIGH_FUND1_HARM4 = STATUS_BASE + 65
    """Fundamental 1 harmonic 4 frequency out of range."""

    HARM_TOO_HIGH_FUND2_HARM1 = STATUS_BASE + 66
    """Fundamental 2 harmonic 1 frequency out of range."""

    HARM_TOO_HIGH_FUND2_HARM2 = STATUS_BASE + 67
    """Fundamental 2 harmonic 2 frequency out of range."""

    HARM_TOO_HIGH_FUND2_HARM3 = STATUS_BASE + 68
    """Fundamental 2 harmonic 3 frequency out of range."""

    HARM_TOO_HIGH_FUND2_HARM4 = STATUS_BASE + 69
    """Fundamental 2 harmonic 4 frequency out of range."""

    HARM_TOO_HIGH_FUND3_HARM1 = STATUS_BASE + 70
    """Fundamental 3 harmonic 1 frequency out of range."""

    HARM_TOO_HIGH_FUND3_HARM2 = STATUS_BASE + 71
    """Fundamental 3 harmonic 2 frequency out of range."""

    HARM_TOO_HIGH_FUND3_HARM3 = STATUS_BASE + 72
    """Fundamental 3 harmonic 3 frequency out of range."""

    HARM_TOO_HIGH_FUND3_HARM4 = STATUS_BASE + 73
    """Fundamental 3 harmonic 4 frequency out of range."""

    BAD_IMF2_FUND1 = STATUS_BASE + 74
    """Fundamental 1 invalid secondary fundamental for IMD."""

    BAD_IMF2_FUND2 = STATUS_BASE + 75
    """Fundamental 2 invalid secondary fundamental for IMD."""

    BAD_IMF2_FUND3 = STATUS_BASE + 76
    """Fundamental 3 invalid secondary fundamental for IMD."""

    BAD_IM_SEL_FUND1 = STATUS_BASE + 77
    """Fundamental 1 invalid IMD selection."""

    BAD_IM_SEL_FUND2 = STATUS_BASE + 78
    """Fundamental 2 invalid IMD selection."""

    BAD_IM_SEL_FUND3 = STATUS_BASE + 79
    """Fundamental 3 invalid IMD selection."""

    IMD_OUT_OF_RANGE_FUND1 = STATUS_BASE + 80
    """Fundamental 1 IMD frequency out of range."""

    IMD_OUT_OF_RANGE_FUND2 = STATUS_BASE + 81
    """Fundamental 2 IMD frequency out of range."""

    IMD_OUT_OF_RANGE_FUND3 = STATUS_BASE + 82
    """Fundamental 3 IMD frequency out of range."""

    BAD_DET_FILTER_FUND1 = STATUS_BASE + 83
    """Fundamental 1 invalid detection filter."""

    BAD_DET_FILTER_FUND2 = STATUS_BASE + 84
    """Fundamental 2 invalid detection filter."""

    BAD_DET_FILTER_FUND3 = STATUS_BASE + 85
    """Fundamental 3 invalid detection filter."""

    BAD_MEAS_MODE_FUND1 = STATUS_BASE + 86
    """Fundamental 1 invalid measurement mode."""

    BAD_MEAS_MODE_FUND2 = STATUS_BASE + 87
    """Fundamental 2 invalid measurement mode."""

    BAD_MEAS_MODE_FUND3 = STATUS_BASE + 88
    """Fundamental 3 invalid measurement mode."""

    BAD_TRACKING_MODE_FUND1 = STATUS_BASE + 89
    """Fundamental 1 invalid tracking mode."""

    BAD_TRACKING_MODE_FUND2 = STATUS_BASE + 90
    """Fundamental 2 invalid tracking mode."""

    BAD_TRACKING_MODE_FUND3 = STATUS_BASE + 91
    """Fundamental 3 invalid tracking mode."""

    BAD_VI_TRACK_SEL_FUND1 = STATUS_BASE + 92
    """Fundamental 1 invalid signal tracking specifier."""

    BAD_VI_TRACK_SEL_FUND2 = STATUS_BASE + 93
    """Fundamental 2 invalid signal tracking specifier."""

    BAD_VI_TRACK_SEL_FUND3 = STATUS_BASE + 94
    """Fundamental 3 invalid signal tracking specifier."""

    BAD_I_NOISE_FUND1 = STATUS_BASE + 95
    """Fundamental 1 current noise level out of range."""

    BAD_I_NOISE_FUND2 = STATUS_BASE + 96
    """Fundamental 2 current noise level out of range."""

    BAD_I_NOISE_FUND3 = STATUS_BASE + 97
    """Fundamental 3 current noise level out of range."""

    BAD_V_NOISE_FUND1 = STATUS_BASE + 98
    """Fundamental 1 voltage noise level out of range."""

    BAD_V_NOISE_FUND2 = STATUS_BASE + 99
    """Fundamental 2 voltage noise level out of range."""

    BAD_V_NOISE_FUND3 = STATUS_BASE + 100
    """Fundamental 3 voltage noise level out of range."""

    BAD_STATE_FREQ_FUND1_STATE1 = STATUS_BASE + 101
    """ML Fundamental 1 State 1 seed frequency out of range."""

    BAD_STATE_FREQ_FUND1_STATE2 = STATUS_BASE + 102
    """ML Fundamental 1 State 2 seed frequency out of range."""

    BAD_STATE_FREQ_FUND1_STATE3 = STATUS_BASE + 103
    """ML Fundamental 1 State 3 seed frequency out of range."""

    BAD_STATE_FREQ_FUND1_STATE4 = STATUS_BASE + 104
    """ML Fundamental 1 State 4 seed frequency out of range."""

    BAD_STATE_FREQ_FUND2_STATE1 = STATUS_BASE + 105
    """ML Fundamental 2 State 1 seed frequency out of range."""

    BAD_STATE_FREQ_FUND2_STATE2 = STATUS_BASE + 106
    """ML Fundamental 2 State 2 seed frequency out of range."""

    BAD_STATE_FREQ_FUND2_STATE3 = STATUS_BASE + 107
    """ML Fundamental 2 State 3 seed frequency out of range."""

    BAD_STATE_FREQ_FUND2_STATE4 = STATUS_BASE + 108
    """ML Fundamental 2 State 4 seed frequency out of range."""

    BAD_STATE_FREQ_FUND3_STATE1 = STATUS_BASE + 109
    """ML Fundamental 3 State 1 seed frequency out of range."""

    BAD_STATE_FREQ_FUND3_STATE2 = STATUS_BASE + 110
    """ML Fundamental 3 State 2 seed frequency out of range."""

    BAD_STATE_FREQ_FUND3_STATE3 = STATUS_BASE + 111
    """ML Fundamental 3 State 3 seed frequency out of range."""

    BAD_STATE_FREQ_FUND3_STATE4 = STATUS_BASE + 112
    """ML Fundamental 3 State 4 seed frequency out of range."""

    BAD_NUM_STATES = STATUS_BASE + 113
    """ML invalid number of states."""

    STATE_OVERLAP_STATE1 = STATUS_BASE + 114
    """ML State 1 delay too small for the selected detection filter."""

    STATE_OVERLAP_STATE2 = STATUS_BASE + 115
    """ML State 2 delay too small for the selected detection filter."""

    STATE_OVERLAP_STATE3 = STATUS_BASE + 116
    """ML State 3 delay too small for the selected detection filter."""

    STATE_OVERLAP_STATE4 = STATUS_BASE + 117
    """ML State 4 delay too small for the selected detection filter."""

    STATE_DELAY_HIGH_STATE1 = STATUS_BASE + 118
    """ML State 1 delay too big for the selected detection filter."""

    STATE_DELAY_HIGH_STATE2 = STATUS_BASE + 119
    """ML State 2 delay too big for the selected detection filter."""

    STATE_DELAY_HIGH_STATE3 = STATUS_BASE + 120
    """ML State 3 delay too big for the selected detection filter."""

    STATE_DELAY_HIGH_STATE4 = STATUS_BASE + 121
    """ML State 4 delay too big for the selected detection filter."""

    STATE_DUR_SHORT_STATE1 = STATUS_BASE + 122
    """ML State 1 duration too short for the selected detection filter."""

    STATE_DUR_SHORT_STATE2 = STATUS_BASE + 123
    """ML State 2 duration too short for the selected detection filter."""

    STATE_DUR_SHORT_STATE3 = STATUS_BASE + 124
    """ML State 3 duration too short for the selected detection filter."""

    STATE_DUR_SHORT_STATE4 = STATUS_BASE + 125
    """ML State 4 duration too short for the selected detection filter."""

    STATE_DUR_LONG_STATE1 = STATUS_BASE + 126
    """ML State 1 duration too long for the selected detection filter."""

    STATE_DUR_LONG_STATE2 = STATUS_BASE + 127
    """ML State 2 duration too long for the selected detection filter."""

    STATE_DUR_LONG_STATE3 = STATUS_BASE + 128
    """ML State 3 duration too long for the selected detection filter."""

    STATE_DUR_LONG_STATE4 = STATUS_BASE + 129
    """ML State 4 duration too long for the selected detection filter."""

    PERIOD_SHORT = STATUS_BASE + 130
    """ML Pulse period too short."""

    PERIOD_RANGE = STATUS_BASE + 131
    """ML Pulse period out of range."""

    BAD_COMPONENT = STATUS_BASE + 132
    """Invalid component ID."""

    TOO_MANY_COMPONENTS = STATUS_BASE + 133
    """The number of frequency components exceeds the maximum (6 or 12 depending on the fpga
    configuration) frequency components."""

    BAD_PULSE_SYNC_DELAY = STATUS_BASE + 134
    """Pulse trigger delay out of range."""

    BAD_UPDATE_RATE = STATUS_BASE + 135
    """Data update rate out of range."""

    STD_CFG_NOT_INIT = STATUS_BASE + 136
    """Std configuration not initialized. Please call kvt2dll_initStdConfig to initialize the
    configuration."""

    BAD_WIN_SIZE = STATUS_BASE + 137
    """Invalid average window size."""

    TOO_MANY_MEASUREMENTS = STATUS_BASE + 138
    """The maximum number of measurements (20) that can be reported via the API has been
    exceeded."""
