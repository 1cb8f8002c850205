// A borrowed descriptor seen as what it is on Windows: a socket or a kernel
// handle (serial device).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "platform/DescriptorBorrow.h"

inline SOCKET asSocket(const DescriptorBorrow& borrowed) {
    return static_cast<SOCKET>(borrowed.descriptor());
}
inline HANDLE asHandle(const DescriptorBorrow& borrowed) {
    return reinterpret_cast<HANDLE>(borrowed.descriptor());
}
