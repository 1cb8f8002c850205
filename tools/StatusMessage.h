// The library's message text for a status value ("VelkKVT2 Error, ..."), as
// kvt2, kvt2demo and kvt2soak print it beside a failed call's status.
#pragma once

#include "VelkKVT2API.h"

#include <string>

inline std::string statusMessage(int status) {
    KVT2_ErrorInfo info{};
    info.code = status;
    kvt2dll_getLastError(&info);
    info.text[sizeof info.text - 1] = '\0';
    return info.text;
}
