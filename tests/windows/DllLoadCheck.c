/* Loads VelkKVT2API.dll the way an application does (LoadLibrary, exports by
 * name and by ordinal), checks the answers that need no instrument, and
 * unloads it again. With an instrument address as second argument it also
 * connects, configures, scans and disconnects there (the simulator). A
 * third argument is an address where nothing listens (a held test address;
 * 127.0.0.1 when not given) for the connect that must fail.
 * Exit code 0 when every check passed.
 *   DllLoadCheck [dll] [instrument-address] [idle-address] */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "VelkKVT2API.h"

/* GetProcAddress hands back an untyped pointer, so these types must repeat each export's calling
   convention and parameters exactly. Neither compiler nor linker notices a mismatch; the call
   would simply go wrong at run time. */
typedef int(KVT2_CALL* RevisionFn)(KVT2_Revision*);
typedef int(KVT2_CALL* LastErrorFn)(KVT2_ErrorInfo*);
typedef int(KVT2_CALL* HandleFn)(int);
typedef int(KVT2_CALL* NumMeasFn)(int, int*);
typedef int(KVT2_CALL* ConnectFn)(int, const char*, int);
typedef int(KVT2_CALL* FinalizeFn)(void);
typedef int(KVT2_CALL* StdConfigFn)(int, KVT2_StdConfig*, KVT2_Fundamental*, KVT2_State*);
typedef int(KVT2_CALL* DatasetFn)(int, KVT2_DatasetHeader*, KVT2_Measurement*);

#define KVT2_OK KVT2_STATUS_SUCCESS

/* Failed checks add up here instead of ending the run; main turns any count above zero into exit
   code 1. */
static int failures = 0;

/* Only reports and counts. Where later steps depend on the result, the caller has to test it again
   and return. */
static void check(int ok, const char* what) {
    printf("%s: %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) {
        ++failures;
    }
}

/* GetProcAddress reads a pointer value below 65536 as an ordinal instead of the address of a name.
   The cast through ULONG_PTR widens the int to pointer size first. */
static FARPROC byOrdinal(HMODULE dll, int ordinal) {
    return GetProcAddress(dll, (LPCSTR)(ULONG_PTR)ordinal);
}

/* connect, configure, scan, disconnect: every export resolved by name. */
static void sessionWithInstrument(HMODULE dll, const char* address) {
    /* None of these pointers is tested for null: main calls this function only after its ordinal
       loop has found all the names used here. */
    ConnectFn connectTCPIP = (ConnectFn)(void*)GetProcAddress(dll, "kvt2dll_connectTCPIP");
    HandleFn disconnect = (HandleFn)(void*)GetProcAddress(dll, "kvt2dll_disconnect");
    HandleFn startScan = (HandleFn)(void*)GetProcAddress(dll, "kvt2dll_startScan");
    HandleFn stopScan = (HandleFn)(void*)GetProcAddress(dll, "kvt2dll_stopScan");
    StdConfigFn initStdConfig = (StdConfigFn)(void*)GetProcAddress(dll, "kvt2dll_initStdConfig");
    StdConfigFn setStdConfig = (StdConfigFn)(void*)GetProcAddress(dll, "kvt2dll_setStdConfig");
    NumMeasFn getStdNumMeasurements = (NumMeasFn)(void*)GetProcAddress(dll, "kvt2dll_getStdNumMeasurements");
    DatasetFn getStdSingleDataset = (DatasetFn)(void*)GetProcAddress(dll, "kvt2dll_getStdSingleDataset");
    typedef int(KVT2_CALL * InstrumentRevisionFn)(int, KVT2_Revision*);
    InstrumentRevisionFn instrumentRevision =
        (InstrumentRevisionFn)(void*)GetProcAddress(dll, "kvt2dll_getKVT2Revision");

    /* The session keeps to handle 2, apart from handles 0, 1 and 7 that main uses for its failure
       cases. */
    int rc = connectTCPIP(2, address, 0);
    printf("     connect %s: 0x%x\n", address, (unsigned)rc);
    check(rc == KVT2_OK, "connect to the instrument on handle 2");
    /* The failure is already counted, and every later step needs the connection. */
    if (rc != KVT2_OK) {
        return;
    }
    KVT2_Revision rev;
    /* Zeroed first, so that a non-empty name afterwards must have come from the call. */
    memset(&rev, 0, sizeof rev);
    check(instrumentRevision(2, &rev) == KVT2_OK && rev.name[0] != '\0', "instrument revision");
    printf("     instrument %s %u.%u\n", rev.name, rev.major, rev.minor);

    KVT2_StdConfig hdr;
    KVT2_Fundamental funds[3];
    KVT2_State states[4];
    /* Fills all three records, which start out unset, so it has to come before the single fields
       below are changed. */
    check(initStdConfig(2, &hdr, funds, states) == KVT2_OK, "configuration defaults");
    hdr.NumFunds = 1;
    hdr.DataUpdateRate = 10;
    funds[0].Freq = 13560000;
    /* Index k selects the multiple k + 2, since the fundamental has no entry of its own. */
    funds[0].HarmSel[0] = 1; /* second harmonic */
    check(setStdConfig(2, &hdr, funds, states) == KVT2_OK, "set configuration");
    int perDataset = 0;
    /* One fundamental plus its one selected harmonic makes the 2 expected here. */
    check(getStdNumMeasurements(2, &perDataset) == KVT2_OK && perDataset == 2, "two measurements per dataset");

    check(startScan(2) == KVT2_OK, "start scan");
    int received = 0;
    int fundamental = 0;
    int harmonic = 0;
    DWORD start = GetTickCount();
    /* The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
       gives 32 ms. */
    while (received < 20 && GetTickCount() - start < 10000) {
        KVT2_DatasetHeader h;
        KVT2_Measurement m;
        rc = getStdSingleDataset(2, &h, &m);
        /* Having no data yet is a normal answer while polling; the short sleep keeps the loop from
           spinning. Any other status ends the loop early, and the count below 20 then fails the
           check after it. */
        if (rc == KVT2_NO_DATA) {
            Sleep(5);
            continue;
        }
        if (rc != KVT2_OK) {
            break;
        }
        ++received;
        /* A fundamental counts only with positive readings, whereas a harmonic needs only its
           number. A fundamental reading of zero volts still adds to received. */
        if (m.fund == 1 && m.harmonic == 1 && m.voltage > 0.0f && m.current > 0.0f && m.impedance > 0.0) {
            ++fundamental;
        }
        if (m.fund == 1 && m.harmonic > 1) {
            ++harmonic;
        }
    }
    printf("     %d measurements (%d fundamental, %d harmonic) in %lu ms\n", received, fundamental, harmonic,
           (unsigned long)(GetTickCount() - start));
    /* Both counters must be above zero, so 20 measurements of one kind alone do not pass. */
    check(received == 20 && fundamental > 0 && harmonic > 0, "20 measurements of both kinds within 10 s");
    check(stopScan(2) == KVT2_OK, "stop scan");
    check(disconnect(2) == KVT2_OK, "disconnect");
    /* Shows that the first disconnect really released the handle: the answer is the same as for
       one that was never connected. */
    check(disconnect(2) == 0x2000003, "a second disconnect reports no connection");
}

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "VelkKVT2API.dll";
    HMODULE dll = LoadLibraryA(path);
    check(dll != NULL, "LoadLibrary");
    if (dll == NULL) {
        printf("LoadLibrary(%s) failed with %lu\n", path, (unsigned long)GetLastError());
        return 1;
    }

    /* The ordinal table: each name sits at its fixed ordinal. */
    static const char* const names[21] = {
        "kvt2dll_getDLLRevision",      "kvt2dll_connectTCPIP",    "kvt2dll_disconnect",
        "kvt2dll_getKVT2Revision",     "kvt2dll_initAttenuation", "kvt2dll_setAttenuation",
        "kvt2dll_getAttenuation",      "kvt2dll_setAvgConfig",    "kvt2dll_getAvgConfig",
        "kvt2dll_initStdConfig",       "kvt2dll_setStdConfig",    "kvt2dll_getStdConfig",
        "kvt2dll_startScan",           "kvt2dll_stopScan",        "kvt2dll_getStdNumMeasurements",
        "kvt2dll_getStdSingleDataset", "kvt2dll_setSystemTime",   "kvt2dll_getSystemTime",
        "kvt2dll_getSystemInfo",       "kvt2dll_getLastError",    "kvt2dll_finalize"};
    /* One flag for the whole table: each wrong entry is printed, but together they count as a
       single failure. */
    int ordinalsOk = 1;
    for (int i = 0; i < 21; ++i) {
        FARPROC named = GetProcAddress(dll, names[i]);
        /* The null test comes first because a missing name and a missing ordinal would otherwise
           compare equal. Index 0 belongs to ordinal 1. */
        if (named == NULL || named != byOrdinal(dll, i + 1)) {
            printf("     ordinal %d is not %s\n", i + 1, names[i]);
            ordinalsOk = 0;
        }
    }
    check(ordinalsOk, "21 exports at ordinals 1..21");
    check(byOrdinal(dll, 22) == NULL, "no ordinal 22");

    /* Fetched by ordinal here and by name in the session, so both ways of resolving lead to real
       calls. Ordinal n is names[n - 1]: 20 is kvt2dll_getLastError. */
    RevisionFn getDLLRevision = (RevisionFn)(void*)byOrdinal(dll, 1);
    LastErrorFn getLastError = (LastErrorFn)(void*)byOrdinal(dll, 20);
    HandleFn disconnect = (HandleFn)(void*)byOrdinal(dll, 3);
    NumMeasFn getStdNumMeasurements = (NumMeasFn)(void*)byOrdinal(dll, 15);
    ConnectFn connectTCPIP = (ConnectFn)(void*)byOrdinal(dll, 2);
    FinalizeFn finalize = (FinalizeFn)(void*)byOrdinal(dll, 21);
    /* Leaves before the first call through these pointers: with a wrong table one could be null or
       lead to a function with other parameters. */
    if (!ordinalsOk) {
        FreeLibrary(dll);
        return 1;
    }

    KVT2_Revision rev;
    /* A filler pattern, so that fields the call left alone cannot pass for the expected revision. */
    memset(&rev, 0x55, sizeof rev);
    int rc = getDLLRevision(&rev);
    check(rc == 0x2000002, "getDLLRevision returns 0x2000002");
    check(strcmp(rev.name, "VelkKVT2API") == 0 && rev.major == 3 && rev.minor == 6 && rev.build == 20210420,
          "revision VelkKVT2API 3.6 build 20210420");

    KVT2_ErrorInfo info;
    memset(&info, 0, sizeof info);
    /* The code is input as well as output: a value other than 0 asks for the text of that code. */
    info.code = 0x2000003;
    check(getLastError(&info) == 0x2000003 && strcmp(info.text, "VelkKVT2 Error, Client not connected to host.") == 0,
          "message text of 0x2000003");

    check(disconnect(0) == 0x2000003, "disconnect on a never-connected handle gives 0x2000003");
    check(disconnect(7) == 0x2000010, "disconnect on handle 7 gives 0x2000010");
    /* The handle frame leaves its status as the thread's last error. */
    memset(&info, 0, sizeof info);
    /* With 0 the call looks up the thread's last error and writes its code back, which is how 15
       gets into the record below. */
    info.code = 0;
    getLastError(&info);
    printf("     last error after handle 7: 0x%x \"%s\"\n", (unsigned)info.code, info.text);
    check(info.code == 15, "last system error 15 after handle 7");

    /* A system code takes the system's own message table. */
    memset(&info, 0, sizeof info);
    info.code = ERROR_FILE_NOT_FOUND;
    getLastError(&info);
    printf("     system message 2: \"%s\"\n", info.text);
    /* Only a non-empty text is required, because Windows words its messages in the system's
       language. */
    check(info.code == 2 && info.text[0] != '\0', "system message text for code 2");

    int n = 0;
    /* Handle 0 has no connection at this point, and n starts at 0, so the 1 must come from the
       call. */
    check(getStdNumMeasurements(0, &n) == 0x2000002 && n == 1, "getStdNumMeasurements reports 1");

    /* Connect to a numeric address nobody listens on: a failure, not a hang
     * or a crash; and nothing that looks like an option reaches ping. */
    check(connectTCPIP(0, argc > 3 ? argv[3] : "127.0.0.1", 200) == 0x2000003, "connect without an instrument fails");
    check(connectTCPIP(1, "-n 5 127.0.0.1", 200) == 0x2000003, "connect with an option-like address fails");
    if (argc > 2) {
        sessionWithInstrument(dll, argv[2]);
    }
    /* Has to run before FreeLibrary, after which every function pointer fetched above is invalid. */
    check(finalize() == 0x2000002, "finalize");

    check(FreeLibrary(dll) != 0, "FreeLibrary");
    printf("%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
