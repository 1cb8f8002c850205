/*
 * VelkKVT2API: the interface through which an application drives up to four
 * KVT2 RF measurement instruments, each on a handle 0..3 of its own choice.
 * The 21 functions and the records they take; every function returns
 * KVT2_STATUS_BASE plus a status that kvt2dll_getLastError turns into text.
 */
#ifndef VELKKVT2API_H
#define VELKKVT2API_H

#include <stddef.h>
#include <stdint.h>

/* Export decoration and calling convention. */
#if defined(_WIN32)
#if defined(KVT2_BUILDING_DLL)
#define KVT2_API __declspec(dllexport)
#else
#define KVT2_API __declspec(dllimport)
#endif
#define KVT2_CALL __stdcall
#else
#if defined(__GNUC__) || defined(__clang__)
#define KVT2_API __attribute__((visibility("default")))
#else
#define KVT2_API
#endif
#define KVT2_CALL
#endif

/* Layout checks that fail the build when a record does not have the size or
 * offsets applications were compiled against. */
#define KVT2_CAT_(a, b) a##b
#define KVT2_CAT(a, b) KVT2_CAT_(a, b)
#if defined(__cplusplus)
#define KVT2_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define KVT2_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define KVT2_STATIC_ASSERT(cond, msg) typedef char KVT2_CAT(kvt2_layout_check_, __LINE__)[(cond) ? 1 : -1]
#endif
#define KVT2_CHECK_SIZE(type, size) KVT2_STATIC_ASSERT(sizeof(type) == (size), #type " size")
#define KVT2_CHECK_OFFSET(type, field, off) \
    KVT2_STATIC_ASSERT(offsetof(type, field) == (off), #type "." #field " offset")

/* Every function returns KVT2_STATUS_BASE + status; status 1 is success. */
#define KVT2_STATUS_BASE 0x2000001
#define KVT2_STATUS_SUCCESS (KVT2_STATUS_BASE + 1)
/* The highest return value with a message of its own; larger codes share it. */
#define KVT2_STATUS_LAST 0x200008C

/* The return values by name. kvt2dll_getLastError gives each its text; the
 * values between them (27 to 31, 34 to 39 above the base) read "Undefined". */
/* Statuses of the protocol: what an instrument or the connection reports. */
#define KVT2_UNKNOWN (KVT2_STATUS_BASE + 0)
#define KVT2_SUCCESS (KVT2_STATUS_BASE + 1)
#define KVT2_NOT_CONNECTED (KVT2_STATUS_BASE + 2)
#define KVT2_CONN_REJECTED (KVT2_STATUS_BASE + 3)
#define KVT2_UNKNOWN_MSG_ID (KVT2_STATUS_BASE + 4)
#define KVT2_UNKNOWN_CONN_INST (KVT2_STATUS_BASE + 5)
#define KVT2_UNKNOWN_SERVICE (KVT2_STATUS_BASE + 6)
#define KVT2_UNKNOWN_CLASS (KVT2_STATUS_BASE + 7)
#define KVT2_UNKNOWN_INSTANCE (KVT2_STATUS_BASE + 8)
#define KVT2_UNKNOWN_ATTRIBUTE (KVT2_STATUS_BASE + 9)
#define KVT2_INVALID_LENGTH (KVT2_STATUS_BASE + 10)
#define KVT2_PARSE (KVT2_STATUS_BASE + 11)
#define KVT2_INTEGRITY (KVT2_STATUS_BASE + 12)
#define KVT2_ACCESS (KVT2_STATUS_BASE + 13)
#define KVT2_UNSOLICITED_RESPONSE (KVT2_STATUS_BASE + 14)
#define KVT2_PARAM_RANGE (KVT2_STATUS_BASE + 15)
#define KVT2_NO_ROOM (KVT2_STATUS_BASE + 16)
#define KVT2_PROTOCOL_UNSUPPORTED (KVT2_STATUS_BASE + 17)
#define KVT2_FATAL (KVT2_STATUS_BASE + 18)
#define KVT2_NO_MEMORY (KVT2_STATUS_BASE + 19)
#define KVT2_NOT_IMPLEMENTED (KVT2_STATUS_BASE + 20)
#define KVT2_NOT_ALLOWED (KVT2_STATUS_BASE + 21)
#define KVT2_NOT_IDENTIFIED (KVT2_STATUS_BASE + 22)
#define KVT2_NO_DATA (KVT2_STATUS_BASE + 23)
#define KVT2_INTERRUPT_SYNC (KVT2_STATUS_BASE + 24)
#define KVT2_TIMEOUT (KVT2_STATUS_BASE + 25)
#define KVT2_COMM_FAILURE (KVT2_STATUS_BASE + 26)
#define KVT2_FILE_IO (KVT2_STATUS_BASE + 32)
#define KVT2_UNSUPPORTED_FEATURE (KVT2_STATUS_BASE + 33)
/* Statuses of the library's own checks of a call and its records. */
#define KVT2_BAD_ARGUMENT (KVT2_STATUS_BASE + 40)
#define KVT2_BAD_HANDLE (KVT2_STATUS_BASE + 41)
#define KVT2_BAD_IS_AUTO (KVT2_STATUS_BASE + 42)
#define KVT2_BAD_CURRENT_ATTEN (KVT2_STATUS_BASE + 43)
#define KVT2_BAD_VOLTAGE_ATTEN (KVT2_STATUS_BASE + 44)
#define KVT2_BAD_RESET_DELAY (KVT2_STATUS_BASE + 45)
#define KVT2_BAD_NUM_FUNDS (KVT2_STATUS_BASE + 46)
/* Per fundamental 1..3 (FUNDn) of the standard configuration. */
#define KVT2_BAD_FREQ_FUND1 (KVT2_STATUS_BASE + 47)
#define KVT2_BAD_FREQ_FUND2 (KVT2_STATUS_BASE + 48)
#define KVT2_BAD_FREQ_FUND3 (KVT2_STATUS_BASE + 49)
/* Per fundamental and harmonic selection HARMk, HarmSel[k - 1]. */
#define KVT2_BAD_HARM_SEL_FUND1_HARM1 (KVT2_STATUS_BASE + 50)
#define KVT2_BAD_HARM_SEL_FUND1_HARM2 (KVT2_STATUS_BASE + 51)
#define KVT2_BAD_HARM_SEL_FUND1_HARM3 (KVT2_STATUS_BASE + 52)
#define KVT2_BAD_HARM_SEL_FUND1_HARM4 (KVT2_STATUS_BASE + 53)
#define KVT2_BAD_HARM_SEL_FUND2_HARM1 (KVT2_STATUS_BASE + 54)
#define KVT2_BAD_HARM_SEL_FUND2_HARM2 (KVT2_STATUS_BASE + 55)
#define KVT2_BAD_HARM_SEL_FUND2_HARM3 (KVT2_STATUS_BASE + 56)
#define KVT2_BAD_HARM_SEL_FUND2_HARM4 (KVT2_STATUS_BASE + 57)
#define KVT2_BAD_HARM_SEL_FUND3_HARM1 (KVT2_STATUS_BASE + 58)
#define KVT2_BAD_HARM_SEL_FUND3_HARM2 (KVT2_STATUS_BASE + 59)
#define KVT2_BAD_HARM_SEL_FUND3_HARM3 (KVT2_STATUS_BASE + 60)
#define KVT2_BAD_HARM_SEL_FUND3_HARM4 (KVT2_STATUS_BASE + 61)
#define KVT2_HARM_TOO_HIGH_FUND1_HARM1 (KVT2_STATUS_BASE + 62)
#define KVT2_HARM_TOO_HIGH_FUND1_HARM2 (KVT2_STATUS_BASE + 63)
#define KVT2_HARM_TOO_HIGH_FUND1_HARM3 (KVT2_STATUS_BASE + 64)
#define KVT2_HARM_TOO_HIGH_FUND1_HARM4 (KVT2_STATUS_BASE + 65)
#define KVT2_HARM_TOO_HIGH_FUND2_HARM1 (KVT2_STATUS_BASE + 66)
#define KVT2_HARM_TOO_HIGH_FUND2_HARM2 (KVT2_STATUS_BASE + 67)
#define KVT2_HARM_TOO_HIGH_FUND2_HARM3 (KVT2_STATUS_BASE + 68)
#define KVT2_HARM_TOO_HIGH_FUND2_HARM4 (KVT2_STATUS_BASE + 69)
#define KVT2_HARM_TOO_HIGH_FUND3_HARM1 (KVT2_STATUS_BASE + 70)
#define KVT2_HARM_TOO_HIGH_FUND3_HARM2 (KVT2_STATUS_BASE + 71)
#define KVT2_HARM_TOO_HIGH_FUND3_HARM3 (KVT2_STATUS_BASE + 72)
#define KVT2_HARM_TOO_HIGH_FUND3_HARM4 (KVT2_STATUS_BASE + 73)
#define KVT2_BAD_IMF2_FUND1 (KVT2_STATUS_BASE + 74)
#define KVT2_BAD_IMF2_FUND2 (KVT2_STATUS_BASE + 75)
#define KVT2_BAD_IMF2_FUND3 (KVT2_STATUS_BASE + 76)
#define KVT2_BAD_IM_SEL_FUND1 (KVT2_STATUS_BASE + 77)
#define KVT2_BAD_IM_SEL_FUND2 (KVT2_STATUS_BASE + 78)
#define KVT2_BAD_IM_SEL_FUND3 (KVT2_STATUS_BASE + 79)
#define KVT2_IMD_OUT_OF_RANGE_FUND1 (KVT2_STATUS_BASE + 80)
#define KVT2_IMD_OUT_OF_RANGE_FUND2 (KVT2_STATUS_BASE + 81)
#define KVT2_IMD_OUT_OF_RANGE_FUND3 (KVT2_STATUS_BASE + 82)
#define KVT2_BAD_DET_FILTER_FUND1 (KVT2_STATUS_BASE + 83)
#define KVT2_BAD_DET_FILTER_FUND2 (KVT2_STATUS_BASE + 84)
#define KVT2_BAD_DET_FILTER_FUND3 (KVT2_STATUS_BASE + 85)
#define KVT2_BAD_MEAS_MODE_FUND1 (KVT2_STATUS_BASE + 86)
#define KVT2_BAD_MEAS_MODE_FUND2 (KVT2_STATUS_BASE + 87)
#define KVT2_BAD_MEAS_MODE_FUND3 (KVT2_STATUS_BASE + 88)
#define KVT2_BAD_TRACKING_MODE_FUND1 (KVT2_STATUS_BASE + 89)
#define KVT2_BAD_TRACKING_MODE_FUND2 (KVT2_STATUS_BASE + 90)
#define KVT2_BAD_TRACKING_MODE_FUND3 (KVT2_STATUS_BASE + 91)
#define KVT2_BAD_VI_TRACK_SEL_FUND1 (KVT2_STATUS_BASE + 92)
#define KVT2_BAD_VI_TRACK_SEL_FUND2 (KVT2_STATUS_BASE + 93)
#define KVT2_BAD_VI_TRACK_SEL_FUND3 (KVT2_STATUS_BASE + 94)
#define KVT2_BAD_I_NOISE_FUND1 (KVT2_STATUS_BASE + 95)
#define KVT2_BAD_I_NOISE_FUND2 (KVT2_STATUS_BASE + 96)
#define KVT2_BAD_I_NOISE_FUND3 (KVT2_STATUS_BASE + 97)
#define KVT2_BAD_V_NOISE_FUND1 (KVT2_STATUS_BASE + 98)
#define KVT2_BAD_V_NOISE_FUND2 (KVT2_STATUS_BASE + 99)
#define KVT2_BAD_V_NOISE_FUND3 (KVT2_STATUS_BASE + 100)
/* Per fundamental and pulse state 1..4 (STATEj). */
#define KVT2_BAD_STATE_FREQ_FUND1_STATE1 (KVT2_STATUS_BASE + 101)
#define KVT2_BAD_STATE_FREQ_FUND1_STATE2 (KVT2_STATUS_BASE + 102)
#define KVT2_BAD_STATE_FREQ_FUND1_STATE3 (KVT2_STATUS_BASE + 103)
#define KVT2_BAD_STATE_FREQ_FUND1_STATE4 (KVT2_STATUS_BASE + 104)
#define KVT2_BAD_STATE_FREQ_FUND2_STATE1 (KVT2_STATUS_BASE + 105)
#define KVT2_BAD_STATE_FREQ_FUND2_STATE2 (KVT2_STATUS_BASE + 106)
#define KVT2_BAD_STATE_FREQ_FUND2_STATE3 (KVT2_STATUS_BASE + 107)
#define KVT2_BAD_STATE_FREQ_FUND2_STATE4 (KVT2_STATUS_BASE + 108)
#define KVT2_BAD_STATE_FREQ_FUND3_STATE1 (KVT2_STATUS_BASE + 109)
#define KVT2_BAD_STATE_FREQ_FUND3_STATE2 (KVT2_STATUS_BASE + 110)
#define KVT2_BAD_STATE_FREQ_FUND3_STATE3 (KVT2_STATUS_BASE + 111)
#define KVT2_BAD_STATE_FREQ_FUND3_STATE4 (KVT2_STATUS_BASE + 112)
#define KVT2_BAD_NUM_STATES (KVT2_STATUS_BASE + 113)
/* Per pulse state 1..4. */
#define KVT2_STATE_OVERLAP_STATE1 (KVT2_STATUS_BASE + 114)
#define KVT2_STATE_OVERLAP_STATE2 (KVT2_STATUS_BASE + 115)
#define KVT2_STATE_OVERLAP_STATE3 (KVT2_STATUS_BASE + 116)
#define KVT2_STATE_OVERLAP_STATE4 (KVT2_STATUS_BASE + 117)
#define KVT2_STATE_DELAY_HIGH_STATE1 (KVT2_STATUS_BASE + 118)
#define KVT2_STATE_DELAY_HIGH_STATE2 (KVT2_STATUS_BASE + 119)
#define KVT2_STATE_DELAY_HIGH_STATE3 (KVT2_STATUS_BASE + 120)
#define KVT2_STATE_DELAY_HIGH_STATE4 (KVT2_STATUS_BASE + 121)
#define KVT2_STATE_DUR_SHORT_STATE1 (KVT2_STATUS_BASE + 122)
#define KVT2_STATE_DUR_SHORT_STATE2 (KVT2_STATUS_BASE + 123)
#define KVT2_STATE_DUR_SHORT_STATE3 (KVT2_STATUS_BASE + 124)
#define KVT2_STATE_DUR_SHORT_STATE4 (KVT2_STATUS_BASE + 125)
#define KVT2_STATE_DUR_LONG_STATE1 (KVT2_STATUS_BASE + 126)
#define KVT2_STATE_DUR_LONG_STATE2 (KVT2_STATUS_BASE + 127)
#define KVT2_STATE_DUR_LONG_STATE3 (KVT2_STATUS_BASE + 128)
#define KVT2_STATE_DUR_LONG_STATE4 (KVT2_STATUS_BASE + 129)
#define KVT2_PERIOD_SHORT (KVT2_STATUS_BASE + 130)
#define KVT2_PERIOD_RANGE (KVT2_STATUS_BASE + 131)
#define KVT2_BAD_COMPONENT (KVT2_STATUS_BASE + 132)
#define KVT2_TOO_MANY_COMPONENTS (KVT2_STATUS_BASE + 133)
#define KVT2_BAD_PULSE_SYNC_DELAY (KVT2_STATUS_BASE + 134)
#define KVT2_BAD_UPDATE_RATE (KVT2_STATUS_BASE + 135)
#define KVT2_STD_CFG_NOT_INIT (KVT2_STATUS_BASE + 136)
#define KVT2_BAD_WIN_SIZE (KVT2_STATUS_BASE + 137)
#define KVT2_TOO_MANY_MEASUREMENTS (KVT2_STATUS_BASE + 138)

/* The TCP port on which an instrument serves the library. */
#define KVT2_TCP_PORT 10050

/* The library's revision, as kvt2dll_getDLLRevision gives it; plain numbers,
 * so that they can also be written into text. */
#define KVT2_LIBRARY_MAJOR 3
#define KVT2_LIBRARY_MINOR 6
#define KVT2_LIBRARY_BUILD 20210420

/* Number of handles, fundamentals and pulse states. */
#define KVT2_NUM_HANDLES 4
#define KVT2_NUM_FUNDAMENTALS 3
#define KVT2_NUM_STATES 4

#ifdef __cplusplus
extern "C" {
#endif

/* Revision of the library or of an instrument. */
typedef struct KVT2_Revision {
    char name[256]; /* NUL-terminated name */
    uint16_t major;
    uint16_t minor;
    uint32_t build; /* year * 10000 + month * 100 + day */
} KVT2_Revision;
KVT2_CHECK_SIZE(KVT2_Revision, 264);
KVT2_CHECK_OFFSET(KVT2_Revision, major, 256);
KVT2_CHECK_OFFSET(KVT2_Revision, minor, 258);
KVT2_CHECK_OFFSET(KVT2_Revision, build, 260);

/* Identification texts of one instrument component. */
typedef struct KVT2_SystemInfo {
    int32_t component;    /* input: 0, 1 or 2 */
    char secondText[128]; /* identification text 2 */
    char firstText[128];  /* identification text 1, or "Unavailable" */
    char thirdText[128];  /* identification text 3, or "Unavailable" */
} KVT2_SystemInfo;
KVT2_CHECK_SIZE(KVT2_SystemInfo, 388);
KVT2_CHECK_OFFSET(KVT2_SystemInfo, secondText, 4);
KVT2_CHECK_OFFSET(KVT2_SystemInfo, firstText, 132);
KVT2_CHECK_OFFSET(KVT2_SystemInfo, thirdText, 260);

/* Input attenuation and its automatic control. */
#ifndef KVT2_KVT_ATTN_DEFINED
#define KVT2_KVT_ATTN_DEFINED
typedef struct KVT_attn {
    uint8_t IsAuto;     /* automatic attenuation 0/1 */
    uint8_t Voltage;    /* voltage channel attenuation, <= 30 */
    uint8_t Current;    /* current channel attenuation, <= 30 */
    uint8_t ResetDelay; /* attenuation reset delay */
} KVT_attn;
#endif
KVT2_CHECK_SIZE(KVT_attn, 4);
KVT2_CHECK_OFFSET(KVT_attn, Voltage, 1);
KVT2_CHECK_OFFSET(KVT_attn, Current, 2);
KVT2_CHECK_OFFSET(KVT_attn, ResetDelay, 3);

/* Averaging of the measurements. */
typedef struct KVT2_AvgConfig {
    uint8_t IsEnabled;   /* 1 = on, any other value = off */
    uint8_t reserved[3]; /* neither read nor written by the library */
    uint32_t WinSize;    /* averaging window, at most 15 when on */
} KVT2_AvgConfig;
KVT2_CHECK_SIZE(KVT2_AvgConfig, 8);
KVT2_CHECK_OFFSET(KVT2_AvgConfig, WinSize, 4);

/* Header of the standard measurement configuration. */
typedef struct KVT2_StdConfig {
    uint32_t NumFunds;       /* 1 to 3 */
    uint32_t PulseSyncDelay; /* pulse trigger delay */
    uint32_t DataUpdateRate; /* data update rate, also the poll interval */
    uint32_t NumStates;      /* pulse states used in the pulsed mode */
    uint32_t PulsePeriod;
} KVT2_StdConfig;
KVT2_CHECK_SIZE(KVT2_StdConfig, 20);
KVT2_CHECK_OFFSET(KVT2_StdConfig, PulseSyncDelay, 4);
KVT2_CHECK_OFFSET(KVT2_StdConfig, DataUpdateRate, 8);
KVT2_CHECK_OFFSET(KVT2_StdConfig, NumStates, 12);
KVT2_CHECK_OFFSET(KVT2_StdConfig, PulsePeriod, 16);

/* One fundamental of the standard configuration. */
typedef struct KVT2_Fundamental {
    uint32_t Freq;       /* Hz */
    uint32_t FundSel;    /* always 1 on output, ignored on input */
    uint32_t HarmSel[4]; /* HarmSel[k - 1] selects harmonic k, at (k + 1) x Freq */
    uint32_t IMF2;       /* second fundamental of the intermodulation products */
    uint32_t IMSel;      /* highest intermodulation order, 0 = none */
    uint32_t DetFilter;  /* detection filter 0..3 */
    float vNoiseLevel;   /* voltage noise level */
    float iNoiseLevel;   /* current noise level */
    uint32_t viTrackSel; /* signal tracking specifier */
    uint32_t MeasMode;   /* measurement mode; 2 = pulsed */
    uint32_t TrackingMode;
    uint32_t StateFreq[4]; /* seed frequency in each pulse state */
} KVT2_Fundamental;
KVT2_CHECK_SIZE(KVT2_Fundamental, 72);
KVT2_CHECK_OFFSET(KVT2_Fundamental, FundSel, 4);
KVT2_CHECK_OFFSET(KVT2_Fundamental, HarmSel, 8);
KVT2_CHECK_OFFSET(KVT2_Fundamental, IMF2, 24);
KVT2_CHECK_OFFSET(KVT2_Fundamental, IMSel, 28);
KVT2_CHECK_OFFSET(KVT2_Fundamental, DetFilter, 32);
KVT2_CHECK_OFFSET(KVT2_Fundamental, vNoiseLevel, 36);
KVT2_CHECK_OFFSET(KVT2_Fundamental, iNoiseLevel, 40);
KVT2_CHECK_OFFSET(KVT2_Fundamental, viTrackSel, 44);
KVT2_CHECK_OFFSET(KVT2_Fundamental, MeasMode, 48);
KVT2_CHECK_OFFSET(KVT2_Fundamental, TrackingMode, 52);
KVT2_CHECK_OFFSET(KVT2_Fundamental, StateFreq, 56);

/* One pulse state. */
typedef struct KVT2_State {
    uint32_t TrkStateDelay;     /* start of the state within the pulse period */
    uint32_t TrkStateDur;       /* duration of the state */
    uint32_t TrkStateNumFrames; /* frames per state */
} KVT2_State;
KVT2_CHECK_SIZE(KVT2_State, 12);
KVT2_CHECK_OFFSET(KVT2_State, TrkStateDur, 4);
KVT2_CHECK_OFFSET(KVT2_State, TrkStateNumFrames, 8);

/* The instrument clock, in the machine's byte order. */
#ifndef KVT2_VCT_DATETIME_DEFINED
#define KVT2_VCT_DATETIME_DEFINED
typedef struct VCT_datetime {
    uint16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t millisecond;
    uint16_t microsecond;
} VCT_datetime;
#endif
KVT2_CHECK_SIZE(VCT_datetime, 16);
KVT2_CHECK_OFFSET(VCT_datetime, month, 2);
KVT2_CHECK_OFFSET(VCT_datetime, microsecond, 14);

/* A dataset time stamp: date, time of day and microseconds. */
#ifndef KVT2_VCT_TIMESTAMP_DEFINED
#define KVT2_VCT_TIMESTAMP_DEFINED
typedef struct VCT_timestamp {
    uint32_t date;
    uint32_t time;
    uint32_t microseconds;
} VCT_timestamp;
#endif
KVT2_CHECK_SIZE(VCT_timestamp, 12);
KVT2_CHECK_OFFSET(VCT_timestamp, time, 4);
KVT2_CHECK_OFFSET(VCT_timestamp, microseconds, 8);

/* Header of the dataset a measurement entry belongs to. */
typedef struct KVT2_DatasetHeader {
    uint32_t flags;      /* status flags, mapped as below */
    uint16_t numEntries; /* measurement entries in the dataset */
    uint16_t reserved1;  /* not written */
    VCT_timestamp timestamp;
    uint8_t fundStatus[3]; /* per-fundamental status bytes, unchanged */
    uint8_t reserved2;     /* not written */
} KVT2_DatasetHeader;
KVT2_CHECK_SIZE(KVT2_DatasetHeader, 24);
KVT2_CHECK_OFFSET(KVT2_DatasetHeader, numEntries, 4);
KVT2_CHECK_OFFSET(KVT2_DatasetHeader, timestamp, 8);
KVT2_CHECK_OFFSET(KVT2_DatasetHeader, fundStatus, 20);

/* KVT2_DatasetHeader.flags carries the instrument's status flags 0x8, 0x20000,
 * 0x40000, 0x80000, 0x100000 and 0x400000 as bits 0x2, 0x4, 0x8, 0x10, 0x20
 * and 0x40; all other bits are 0. */

/* One measurement entry with its derived values. */
typedef struct KVT2_Measurement {
    uint8_t fund;     /* fundamental 1..3 */
    uint8_t harmonic; /* multiple of the fundamental frequency, 1 = itself */
    int8_t imdOrder;  /* intermodulation coefficient -3..3, 0 otherwise */
    uint8_t state;    /* pulse state 1..4 */
    uint8_t statusA;
    uint8_t statusB;
    uint8_t reserved[2]; /* not written */
    int32_t value;
    float voltage;
    float current;
    float phase;      /* degrees, -180..180 */
    double impedance; /* voltage / current */
    double resistance;
    double reactance;
    double power;
    double forwardPower; /* on a 50-ohm line, else 0 */
    double reflectedPower;
} KVT2_Measurement;
KVT2_CHECK_SIZE(KVT2_Measurement, 72);
KVT2_CHECK_OFFSET(KVT2_Measurement, imdOrder, 2);
KVT2_CHECK_OFFSET(KVT2_Measurement, state, 3);
KVT2_CHECK_OFFSET(KVT2_Measurement, statusA, 4);
KVT2_CHECK_OFFSET(KVT2_Measurement, statusB, 5);
KVT2_CHECK_OFFSET(KVT2_Measurement, value, 8);
KVT2_CHECK_OFFSET(KVT2_Measurement, voltage, 12);
KVT2_CHECK_OFFSET(KVT2_Measurement, current, 16);
KVT2_CHECK_OFFSET(KVT2_Measurement, phase, 20);
KVT2_CHECK_OFFSET(KVT2_Measurement, impedance, 24);
KVT2_CHECK_OFFSET(KVT2_Measurement, resistance, 32);
KVT2_CHECK_OFFSET(KVT2_Measurement, reactance, 40);
KVT2_CHECK_OFFSET(KVT2_Measurement, power, 48);
KVT2_CHECK_OFFSET(KVT2_Measurement, forwardPower, 56);
KVT2_CHECK_OFFSET(KVT2_Measurement, reflectedPower, 64);

/* A code and its message text. */
typedef struct KVT2_ErrorInfo {
    int32_t code;   /* in: return value, system error code or 0 */
    char text[256]; /* out: NUL-terminated message */
} KVT2_ErrorInfo;
KVT2_CHECK_SIZE(KVT2_ErrorInfo, 260);
KVT2_CHECK_OFFSET(KVT2_ErrorInfo, text, 4);

/* The library's own revision. */
KVT2_API int KVT2_CALL kvt2dll_getDLLRevision(KVT2_Revision* rev);

/* Opens a connection to the instrument at address (name or dotted address,
 * TCP port KVT2_TCP_PORT) on handle 0..3. commandTimeout in ms. */
KVT2_API int KVT2_CALL kvt2dll_connectTCPIP(int handle, const char* address, int commandTimeout);
KVT2_API int KVT2_CALL kvt2dll_disconnect(int handle);
KVT2_API int KVT2_CALL kvt2dll_getKVT2Revision(int handle, KVT2_Revision* rev);

KVT2_API int KVT2_CALL kvt2dll_initAttenuation(int handle, KVT_attn* attn);
KVT2_API int KVT2_CALL kvt2dll_setAttenuation(int handle, const KVT_attn* attn);
KVT2_API int KVT2_CALL kvt2dll_getAttenuation(int handle, KVT_attn* attn);

KVT2_API int KVT2_CALL kvt2dll_setAvgConfig(int handle, const KVT2_AvgConfig* cfg);
KVT2_API int KVT2_CALL kvt2dll_getAvgConfig(int handle, KVT2_AvgConfig* cfg);

/* funds: 3 elements; states: 4 elements. */
KVT2_API int KVT2_CALL kvt2dll_initStdConfig(int handle, KVT2_StdConfig* hdr, KVT2_Fundamental* funds,
                                             KVT2_State* states);
KVT2_API int KVT2_CALL kvt2dll_setStdConfig(int handle, KVT2_StdConfig* hdr, const KVT2_Fundamental* funds,
                                            const KVT2_State* states);
KVT2_API int KVT2_CALL kvt2dll_getStdConfig(int handle, KVT2_StdConfig* hdr, KVT2_Fundamental* funds,
                                            KVT2_State* states);

KVT2_API int KVT2_CALL kvt2dll_startScan(int handle);
KVT2_API int KVT2_CALL kvt2dll_stopScan(int handle);

/* Measurement entries per dataset of the handle's configuration. */
KVT2_API int KVT2_CALL kvt2dll_getStdNumMeasurements(int handle, int* count);
/* One measurement entry of the latest dataset, with its dataset's header. */
KVT2_API int KVT2_CALL kvt2dll_getStdSingleDataset(int handle, KVT2_DatasetHeader* header,
                                                   KVT2_Measurement* measurement);

KVT2_API int KVT2_CALL kvt2dll_setSystemTime(int handle, const VCT_datetime* t);
KVT2_API int KVT2_CALL kvt2dll_getSystemTime(int handle, VCT_datetime* t);
KVT2_API int KVT2_CALL kvt2dll_getSystemInfo(int handle, KVT2_SystemInfo* info);

/* Message text for a return value, a system error code, or (code 0) the
 * calling thread's last system error. Returns the code the text belongs to,
 * -1 for a null info. */
KVT2_API int KVT2_CALL kvt2dll_getLastError(KVT2_ErrorInfo* info);

/* Closes every connection. */
KVT2_API int KVT2_CALL kvt2dll_finalize(void);

#ifdef __cplusplus
}
#endif

#endif /* VELKKVT2API_H */
