// Message table and code-to-text lookup of the exported interface.
#include "api/KVT2Messages.h"

#include <cstring>

#include "platform/SystemError.h"

namespace {

// Index 0 is the banner; index status + 1 is the text of that status.
const char* const kMessages[KVT2Messages::kCount] = {
    "VelkKVT2API 3.6 (build 20210420): interface library of the KVT2 RF measurement instrument.",
    /*   0 */ "VelkKVT2 Error, Unknown error - host or client did not set an error code.",
    /*   1 */ "VelkKVT2 Error, No error - successful operation.",
    /*   2 */ "VelkKVT2 Error, Client not connected to host.",
    /*   3 */ "VelkKVT2 Error, Client connection rejected by host.",
    /*   4 */ "VelkKVT2 Error, Unknown message ID received.",
    /*   5 */ "VelkKVT2 Error, Unknown connection instance ID received.",
    /*   6 */ "VelkKVT2 Error, Unknown service code received.",
    /*   7 */ "VelkKVT2 Error, Unknown class ID received.",
    /*   8 */ "VelkKVT2 Error, Unknown object instance number received.",
    /*   9 */ "VelkKVT2 Error, Unknown class attribute or method ID.",
    /*  10 */ "VelkKVT2 Error, Invalid packet length.",
    /*  11 */ "VelkKVT2 Error, Invalid packet data received - unable to parse.",
    /*  12 */ "VelkKVT2 Error, Corrupted data section (invalid data integrity value).",
    /*  13 */ "VelkKVT2 Error, Client does not have proper access rights.",
    /*  14 */ "VelkKVT2 Error, Received a response for a command that was not sent.",
    /*  15 */ "VelkKVT2 Error, Invalid parameter value (out-of-range).",
    /*  16 */ "VelkKVT2 Error, Not enough room to store request data.",
    /*  17 */ "VelkKVT2 Error, Client protocol is not supported by host.",
    /*  18 */ "VelkKVT2 Error, Fatal error occurred internal to the host or client.",
    /*  19 */ "VelkKVT2 Error, Not enough memory to complete allocation command.",
    /*  20 */ "VelkKVT2 Error, The service code is known but not implemented.",
    /*  21 */ "VelkKVT2 Error, The service code is known but not allowed.",
    /*  22 */ "VelkKVT2 Error, The client did not identify itself to the host.",
    /*  23 */ "VelkKVT2 Error, No data available for data poll request.",
    /*  24 */ "VelkKVT2 Error, Interrupt out-of-sync.",
    /*  25 */ "VelkKVT2 Error, Operation time-out.",
    /*  26 */ "VelkKVT2 Error, Low-level communications failure (i.e. socket read/write error).",
    /*  27 */ "VelkKVT2 Error, Undefined.",
    /*  28 */ "VelkKVT2 Error, Undefined.",
    /*  29 */ "VelkKVT2 Error, Undefined.",
    /*  30 */ "VelkKVT2 Error, Undefined.",
    /*  31 */ "VelkKVT2 Error, Undefined.",
    /*  32 */ "VelkKVT2 Error, I/O file read/write error.",
    /*  33 */ "VelkKVT2 Error, Unsupported feature for a specific model.",
    /*  34 */ "VelkKVT2 Error, Undefined.",
    /*  35 */ "VelkKVT2 Error, Undefined.",
    /*  36 */ "VelkKVT2 Error, Undefined.",
    /*  37 */ "VelkKVT2 Error, Undefined.",
    /*  38 */ "VelkKVT2 Error, Undefined.",
    /*  39 */ "VelkKVT2 Error, Undefined.",
    /*  40 */ "VelkKVT2 Error, Invalid function call argument.",
    /*  41 */ "VelkKVT2 Error, Invalid DLL handle.",
    /*  42 */ "VelkKVT2 Error, Invalid AGC setting.",
    /*  43 */ "VelkKVT2 Error, Invalid current attenuation.",
    /*  44 */ "VelkKVT2 Error, Invalid voltage attenuation.",
    /*  45 */ "VelkKVT2 Error, Invalid attenuation reset delay.",
    /*  46 */ "VelkKVT2 Error, Invalid number of fundamentals.",
    /*  47 */ "VelkKVT2 Error, Fundamental 1 frequency out of range.",
    /*  48 */ "VelkKVT2 Error, Fundamental 2 frequency out of range.",
    /*  49 */ "VelkKVT2 Error, Fundamental 3 frequency out of range.",
    /*  50 */ "VelkKVT2 Error, Fundamental 1 invalid harmonic 1.",
    /*  51 */ "VelkKVT2 Error, Fundamental 1 invalid harmonic 2.",
    /*  52 */ "VelkKVT2 Error, Fundamental 1 invalid harmonic 3.",
    /*  53 */ "VelkKVT2 Error, Fundamental 1 invalid harmonic 4.",
    /*  54 */ "VelkKVT2 Error, Fundamental 2 invalid harmonic 1.",
    /*  55 */ "VelkKVT2 Error, Fundamental 2 invalid harmonic 2.",
    /*  56 */ "VelkKVT2 Error, Fundamental 2 invalid harmonic 3.",
    /*  57 */ "VelkKVT2 Error, Fundamental 2 invalid harmonic 4.",
    /*  58 */ "VelkKVT2 Error, Fundamental 3 invalid harmonic 1.",
    /*  59 */ "VelkKVT2 Error, Fundamental 3 invalid harmonic 2.",
    /*  60 */ "VelkKVT2 Error, Fundamental 3 invalid harmonic 3.",
    /*  61 */ "VelkKVT2 Error, Fundamental 3 invalid harmonic 4.",
    /*  62 */ "VelkKVT2 Error, Fundamental 1 harmonic 1 frequency out of range.",
    /*  63 */ "VelkKVT2 Error, Fundamental 1 harmonic 2 frequency out of range.",
    /*  64 */ "VelkKVT2 Error, Fundamental 1 harmonic 3 frequency out of range.",
    /*  65 */ "VelkKVT2 Error, Fundamental 1 harmonic 4 frequency out of range.",
    /*  66 */ "VelkKVT2 Error, Fundamental 2 harmonic 1 frequency out of range.",
    /*  67 */ "VelkKVT2 Error, Fundamental 2 harmonic 2 frequency out of range.",
    /*  68 */ "VelkKVT2 Error, Fundamental 2 harmonic 3 frequency out of range.",
    /*  69 */ "VelkKVT2 Error, Fundamental 2 harmonic 4 frequency out of range.",
    /*  70 */ "VelkKVT2 Error, Fundamental 3 harmonic 1 frequency out of range.",
    /*  71 */ "VelkKVT2 Error, Fundamental 3 harmonic 2 frequency out of range.",
    /*  72 */ "VelkKVT2 Error, Fundamental 3 harmonic 3 frequency out of range.",
    /*  73 */ "VelkKVT2 Error, Fundamental 3 harmonic 4 frequency out of range.",
    /*  74 */ "VelkKVT2 Error, Fundamental 1 invalid secondary fundamental for IMD.",
    /*  75 */ "VelkKVT2 Error, Fundamental 2 invalid secondary fundamental for IMD.",
    /*  76 */ "VelkKVT2 Error, Fundamental 3 invalid secondary fundamental for IMD.",
    /*  77 */ "VelkKVT2 Error, Fundamental 1 invalid IMD selection.",
    /*  78 */ "VelkKVT2 Error, Fundamental 2 invalid IMD selection.",
    /*  79 */ "VelkKVT2 Error, Fundamental 3 invalid IMD selection.",
    /*  80 */ "VelkKVT2 Error, Fundamental 1 IMD frequency out of range.",
    /*  81 */ "VelkKVT2 Error, Fundamental 2 IMD frequency out of range.",
    /*  82 */ "VelkKVT2 Error, Fundamental 3 IMD frequency out of range.",
    /*  83 */ "VelkKVT2 Error, Fundamental 1 invalid detection filter.",
    /*  84 */ "VelkKVT2 Error, Fundamental 2 invalid detection filter.",
    /*  85 */ "VelkKVT2 Error, Fundamental 3 invalid detection filter.",
    /*  86 */ "VelkKVT2 Error, Fundamental 1 invalid measurement mode.",
    /*  87 */ "VelkKVT2 Error, Fundamental 2 invalid measurement mode.",
    /*  88 */ "VelkKVT2 Error, Fundamental 3 invalid measurement mode.",
    /*  89 */ "VelkKVT2 Error, Fundamental 1 invalid tracking mode.",
    /*  90 */ "VelkKVT2 Error, Fundamental 2 invalid tracking mode.",
    /*  91 */ "VelkKVT2 Error, Fundamental 3 invalid tracking mode.",
    /*  92 */ "VelkKVT2 Error, Fundamental 1 invalid signal tracking specifier.",
    /*  93 */ "VelkKVT2 Error, Fundamental 2 invalid signal tracking specifier.",
    /*  94 */ "VelkKVT2 Error, Fundamental 3 invalid signal tracking specifier.",
    /*  95 */ "VelkKVT2 Error, Fundamental 1 current noise level out of range.",
    /*  96 */ "VelkKVT2 Error, Fundamental 2 current noise level out of range.",
    /*  97 */ "VelkKVT2 Error, Fundamental 3 current noise level out of range.",
    /*  98 */ "VelkKVT2 Error, Fundamental 1 voltage noise level out of range.",
    /*  99 */ "VelkKVT2 Error, Fundamental 2 voltage noise level out of range.",
    /* 100 */ "VelkKVT2 Error, Fundamental 3 voltage noise level out of range.",
    /* 101 */ "VelkKVT2 Error, ML Fundamental 1 State 1 seed frequency out of range.",
    /* 102 */ "VelkKVT2 Error, ML Fundamental 1 State 2 seed frequency out of range.",
    /* 103 */ "VelkKVT2 Error, ML Fundamental 1 State 3 seed frequency out of range.",
    /* 104 */ "VelkKVT2 Error, ML Fundamental 1 State 4 seed frequency out of range.",
    /* 105 */ "VelkKVT2 Error, ML Fundamental 2 State 1 seed frequency out of range.",
    /* 106 */ "VelkKVT2 Error, ML Fundamental 2 State 2 seed frequency out of range.",
    /* 107 */ "VelkKVT2 Error, ML Fundamental 2 State 3 seed frequency out of range.",
    /* 108 */ "VelkKVT2 Error, ML Fundamental 2 State 4 seed frequency out of range.",
    /* 109 */ "VelkKVT2 Error, ML Fundamental 3 State 1 seed frequency out of range.",
    /* 110 */ "VelkKVT2 Error, ML Fundamental 3 State 2 seed frequency out of range.",
    /* 111 */ "VelkKVT2 Error, ML Fundamental 3 State 3 seed frequency out of range.",
    /* 112 */ "VelkKVT2 Error, ML Fundamental 3 State 4 seed frequency out of range.",
    /* 113 */ "VelkKVT2 Error, ML invalid number of states.",
    /* 114 */ "VelkKVT2 Error, ML State 1 delay too small for the selected detection filter.",
    /* 115 */ "VelkKVT2 Error, ML State 2 delay too small for the selected detection filter.",
    /* 116 */ "VelkKVT2 Error, ML State 3 delay too small for the selected detection filter.",
    /* 117 */ "VelkKVT2 Error, ML State 4 delay too small for the selected detection filter.",
    /* 118 */ "VelkKVT2 Error, ML State 1 delay too big for the selected detection filter.",
    /* 119 */ "VelkKVT2 Error, ML State 2 delay too big for the selected detection filter.",
    /* 120 */ "VelkKVT2 Error, ML State 3 delay too big for the selected detection filter.",
    /* 121 */ "VelkKVT2 Error, ML State 4 delay too big for the selected detection filter.",
    /* 122 */ "VelkKVT2 Error, ML State 1 duration too short for the selected detection filter.",
    /* 123 */ "VelkKVT2 Error, ML State 2 duration too short for the selected detection filter.",
    /* 124 */ "VelkKVT2 Error, ML State 3 duration too short for the selected detection filter.",
    /* 125 */ "VelkKVT2 Error, ML State 4 duration too short for the selected detection filter.",
    /* 126 */ "VelkKVT2 Error, ML State 1 duration too long for the selected detection filter.",
    /* 127 */ "VelkKVT2 Error, ML State 2 duration too long for the selected detection filter.",
    /* 128 */ "VelkKVT2 Error, ML State 3 duration too long for the selected detection filter.",
    /* 129 */ "VelkKVT2 Error, ML State 4 duration too long for the selected detection filter.",
    /* 130 */ "VelkKVT2 Error, ML Pulse period too short.",
    /* 131 */ "VelkKVT2 Error, ML Pulse period out of range.",
    /* 132 */ "VelkKVT2 Error, Invalid component ID.",
    /* 133 */
    "VelkKVT2 Error, The number of frequency components exceeds the maximum (6 or 12 depending on the fpga "
    "configuration) frequency components.",
    /* 134 */ "VelkKVT2 Error, Pulse trigger delay out of range.",
    /* 135 */ "VelkKVT2 Error, Data update rate out of range.",
    /* 136 */
    "VelkKVT2 Error, Std configuration not initialized. Please call kvt2dll_initStdConfig to initialize the "
    "configuration.",
    /* 137 */ "VelkKVT2 Error, Invalid average window size.",
    /* 138 */
    "VelkKVT2 Error, The maximum number of measurements (20) that can be reported via the API has been exceeded.",
    /* 139 */ "VelkKVT2 Error, Undefined.",
};

static_assert(sizeof kMessages / sizeof kMessages[0] == 141, "one text per return value");

}  // namespace

const char* KVT2Messages::textAt(int index) {
    if (index < 0 || index >= kCount) {
        index = kCount - 1;
    }
    return kMessages[index];
}

const char* KVT2Messages::forStatus(int status) {
    // Computed in a wider type so no status can overflow the sum.
    long long code = static_cast<long long>(KVT2_STATUS_BASE) + status;
    if (code < kTableBase || code > kLastCode) {
        return textAt(kCount - 1);
    }
    return textAt(static_cast<int>(code - kTableBase));
}

int KVT2Messages::getLastError(KVT2_ErrorInfo* info) {
    if (info == nullptr) {
        return -1;
    }
    // Signed comparison: negative codes are system codes and pass unchanged.
    if (info->code > kLastCode) {
        info->code = kLastCode;
    }
    std::memset(info->text, 0, sizeof info->text);
    if (info->code == 0) {
        info->code = static_cast<int32_t>(SystemError::getLast());
        if (info->code > kLastCode) {
            info->code = kLastCode;
        }
    }
    if (info->code >= kTableBase) {
        const char* text = textAt(info->code - kTableBase);
        std::strncpy(info->text, text, sizeof info->text - 1);
        info->text[sizeof info->text - 1] = '\0';
    } else {
        SystemError::messageText(static_cast<uint32_t>(info->code), info->text, static_cast<int>(sizeof info->text));
        info->text[sizeof info->text - 1] = '\0';
    }
    return info->code;
}
