// The 21 exported functions. Each looks up its handle and calls one
// operation of the handle's client or of the library, and turns the
// operation's status into the return value. Nothing thrown below leaves here.
#include "VelkKVT2API.h"

#include "api/KVT2Messages.h"
#include "api/VelkKVT2Library.h"
#include "client/VelkKVT2Client.h"
#include "velkcomm/VCStatus.h"

namespace {

// The sum is the only form in which a status leaves these exports, so success is not 0 either:
// status 23 goes out as KVT2_STATUS_BASE + 23, which callers can pass on to kvt2dll_getLastError
// for its text.
int toReturn(int status) {
    return KVT2_STATUS_BASE + status;
}

// Called only inside the try blocks below, so an exception from instance() also ends as a return
// value.
VelkKVT2Library& lib() {
    return VelkKVT2Library::instance();
}

// The handle frame, the null check of the records, then one client call.
template <typename Call>
int onClient(int handle, std::initializer_list<const void*> records, Call call) {
    try {
        // lookup takes status by reference: when it yields no client, call is skipped and the
        // status it left here is what the application gets.
        int status = 0;
        // The local pointer holds the client until the call has returned; keep it a named local
        // rather than passing on a bare reference.
        VelkKVT2Library::ClientPtr client = lib().lookup(handle, status, records);
        if (client) {
            status = call(*client);
        }
        return toReturn(status);
    } catch (...) {
        // An exception must not cross the C boundary into an application that may not be able to
        // unwind it.
        return toReturn(e_vcerrUnknown);
    }
}

// A library operation behind the export.
template <typename Call>
int onLibrary(Call call) {
    try {
        // No handle or record is checked here, so operations routed this way receive the
        // application's raw arguments and must check them themselves.
        return toReturn(call(lib()));
    } catch (...) {
        return toReturn(e_vcerrUnknown);
    }
}

}  // namespace

extern "C" {

KVT2_API int KVT2_CALL kvt2dll_getDLLRevision(KVT2_Revision* rev) {
    return onLibrary([&](VelkKVT2Library&) { return VelkKVT2Library::getDLLRevision(rev); });
}

// Has its own try block because an exception here is reported as not connected, where onLibrary
// would report an unknown error.
KVT2_API int KVT2_CALL kvt2dll_connectTCPIP(int handle, const char* address, int commandTimeout) {
    try {
        return toReturn(lib().connectTCPIP(handle, address, commandTimeout));
    } catch (...) {
        return toReturn(e_vcerrNotConnected);
    }
}

KVT2_API int KVT2_CALL kvt2dll_disconnect(int handle) {
    return onLibrary([&](VelkKVT2Library& l) { return l.disconnect(handle); });
}

KVT2_API int KVT2_CALL kvt2dll_getKVT2Revision(int handle, KVT2_Revision* rev) {
    // Capturing by reference is fine here and below, since onClient runs the lambda before it
    // returns and never stores it.
    return onClient(handle, {rev}, [&](VelkKVT2Client& c) { return c.getRevision(rev); });
}

KVT2_API int KVT2_CALL kvt2dll_initAttenuation(int handle, KVT_attn* attn) {
    return onClient(handle, {attn}, [&](VelkKVT2Client& c) { return c.initAttenuation(attn); });
}

KVT2_API int KVT2_CALL kvt2dll_setAttenuation(int handle, const KVT_attn* attn) {
    return onClient(handle, {attn}, [&](VelkKVT2Client& c) { return c.setAttenuation(attn); });
}

KVT2_API int KVT2_CALL kvt2dll_getAttenuation(int handle, KVT_attn* attn) {
    return onClient(handle, {attn}, [&](VelkKVT2Client& c) { return c.getAttenuation(attn); });
}

KVT2_API int KVT2_CALL kvt2dll_setAvgConfig(int handle, const KVT2_AvgConfig* cfg) {
    return onClient(handle, {cfg}, [&](VelkKVT2Client& c) { return c.setAvgConfig(cfg); });
}

KVT2_API int KVT2_CALL kvt2dll_getAvgConfig(int handle, KVT2_AvgConfig* cfg) {
    return onClient(handle, {cfg}, [&](VelkKVT2Client& c) { return c.getAvgConfig(cfg); });
}

KVT2_API int KVT2_CALL kvt2dll_initStdConfig(int handle, KVT2_StdConfig* hdr, KVT2_Fundamental* funds,
                                             KVT2_State* states) {
    return onLibrary([&](VelkKVT2Library& l) { return l.initStdConfig(handle, hdr, funds, states); });
}

// Only hdr is writable, so the operation can change the caller's header while both arrays stay
// input.
KVT2_API int KVT2_CALL kvt2dll_setStdConfig(int handle, KVT2_StdConfig* hdr, const KVT2_Fundamental* funds,
                                            const KVT2_State* states) {
    return onLibrary([&](VelkKVT2Library& l) { return l.setStdConfig(handle, hdr, funds, states); });
}

KVT2_API int KVT2_CALL kvt2dll_getStdConfig(int handle, KVT2_StdConfig* hdr, KVT2_Fundamental* funds,
                                            KVT2_State* states) {
    // All three pointers go into the record check, so the client call is not reached with one of
    // them unchecked.
    return onClient(handle, {hdr, funds, states},
                    [&](VelkKVT2Client& c) { return c.getStdConfig(hdr, funds, states); });
}

KVT2_API int KVT2_CALL kvt2dll_startScan(int handle) {
    return onLibrary([&](VelkKVT2Library& l) { return l.startScan(handle); });
}

// Takes one handle, yet polling stops for all handles together.
KVT2_API int KVT2_CALL kvt2dll_stopScan(int handle) {
    return onLibrary([&](VelkKVT2Library& l) { return l.stopScan(handle); });
}

KVT2_API int KVT2_CALL kvt2dll_getStdNumMeasurements(int handle, int* count) {
    return onLibrary([&](VelkKVT2Library& l) { return l.getStdNumMeasurements(handle, count); });
}

// Entries come one per call: with 3 per set, calls read positions 0, 1 and 2, and the third
// releases the set. Until a new one is published, further calls give the no-data status and zeroed
// records.
KVT2_API int KVT2_CALL kvt2dll_getStdSingleDataset(int handle, KVT2_DatasetHeader* header,
                                                   KVT2_Measurement* measurement) {
    return onLibrary([&](VelkKVT2Library& l) { return l.getStdSingleDataset(handle, header, measurement); });
}

KVT2_API int KVT2_CALL kvt2dll_setSystemTime(int handle, const VCT_datetime* t) {
    return onClient(handle, {t}, [&](VelkKVT2Client& c) { return c.setSystemTime(t); });
}

KVT2_API int KVT2_CALL kvt2dll_getSystemTime(int handle, VCT_datetime* t) {
    return onClient(handle, {t}, [&](VelkKVT2Client& c) { return c.getSystemTime(t); });
}

KVT2_API int KVT2_CALL kvt2dll_getSystemInfo(int handle, KVT2_SystemInfo* info) {
    return onClient(handle, {info}, [&](VelkKVT2Client& c) { return c.getSystemInfo(info); });
}

// The result bypasses toReturn because it is the code the text belongs to, not a status; -1 means
// a null info or an exception. With code 0 in info, call it on the thread whose system call
// failed, as that error is kept per thread.
KVT2_API int KVT2_CALL kvt2dll_getLastError(KVT2_ErrorInfo* info) {
    try {
        return KVT2Messages::getLastError(info);
    } catch (...) {
        return -1;
    }
}

KVT2_API int KVT2_CALL kvt2dll_finalize(void) {
    return onLibrary([&](VelkKVT2Library& l) { return l.finalize(); });
}

}  // extern "C"
