/* A plain C application of the library: built by CInterfaceTest against the
 * public header alone, it prints what it sees through the exports. */
#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <time.h>
#include <string.h>

#include "VelkKVT2API.h"

/* The type name is stringized exactly as written in the call, and the cast is needed because %u
   takes an unsigned int while sizeof yields size_t. */
#define SHOW_SIZE(t) printf("sizeof %s %u\n", #t, (unsigned)sizeof(t))
#define SHOW_OFFSET(t, f) printf("offsetof %s.%s %u\n", #t, #f, (unsigned)offsetof(t, f))

/* The code goes in through info.code and the text comes back in the same record. Clearing the
   record first means that a call which writes no text prints an empty string instead of stack
   contents. */
static void showText(int code) {
    KVT2_ErrorInfo info;
    int r;
    memset(&info, 0, sizeof info);
    info.code = code;
    r = kvt2dll_getLastError(&info);
    printf("text 0x%X -> 0x%X \"%s\"\n", (unsigned)code, (unsigned)r, info.text);
}

/* Connects to the instrument at address, starts scanning, reads a few
 * measurements and returns from main with the connection still open. */
static int leaveOpen(const char* address) {
    /* The return value becomes the exit code and names the step that ended the run: 1 to 4 for the
       setup calls in order, 5 for too few measurements, 6 for an unexpected status. */
    KVT2_StdConfig hdr;
    KVT2_Fundamental funds[3];
    KVT2_State states[4];
    KVT2_DatasetHeader h;
    KVT2_Measurement m;
    int got = 0;
    int tries;
    if (kvt2dll_connectTCPIP(0, address, 0) != KVT2_STATUS_SUCCESS) return 1;
    if (kvt2dll_initStdConfig(0, &hdr, funds, states) != KVT2_STATUS_SUCCESS) return 2;
    /* The records filled by initStdConfig go back with just this field changed. */
    hdr.DataUpdateRate = 20;
    if (kvt2dll_setStdConfig(0, &hdr, funds, states) != KVT2_STATUS_SUCCESS) return 3;
    if (kvt2dll_startScan(0) != KVT2_STATUS_SUCCESS) return 4;
    /* Both limits matter: three measurements end the loop early, and an instrument that stays
       silent ends it after 5000 polls, which is at least 5 seconds of sleeping. */
    for (tries = 0; tries < 5000 && got < 3; ++tries) {
        int status = kvt2dll_getStdSingleDataset(0, &h, &m);
        if (status == KVT2_SUCCESS) {
            ++got;
        } else if (status == KVT2_NO_DATA) {
            /* Zero seconds plus 1000000 nanoseconds makes a pause of 1 ms between empty polls. */
            struct timespec ts = {0, 1000000};
            nanosleep(&ts, NULL);
        } else {
            return 6;
        }
    }
    printf("measurements %d\n", got);
    return got == 3 ? 0 : 5;
}

/* An argument is taken as an instrument address and selects the connected run. Without one, the
   program prints layouts and the results of calls made with no connection, and exits with 0
   whatever those calls return. */
int main(int argc, char** argv) {
    KVT2_Revision rev;
    KVT2_SystemInfo info;
    int rc;
    /* Starting at -1 lets the later output show whether the call stored a count. */
    int count = -1;

    if (argc > 1) {
        return leaveOpen(argv[1]);
    }

    SHOW_SIZE(KVT2_Revision);
    SHOW_SIZE(KVT2_SystemInfo);
    SHOW_SIZE(KVT_attn);
    SHOW_SIZE(KVT2_AvgConfig);
    SHOW_SIZE(KVT2_StdConfig);
    SHOW_SIZE(KVT2_Fundamental);
    SHOW_SIZE(KVT2_State);
    SHOW_SIZE(VCT_datetime);
    SHOW_SIZE(KVT2_DatasetHeader);
    SHOW_SIZE(KVT2_Measurement);
    SHOW_SIZE(KVT2_ErrorInfo);
    SHOW_OFFSET(KVT2_Revision, build);
    SHOW_OFFSET(KVT2_SystemInfo, thirdText);
    SHOW_OFFSET(KVT2_Fundamental, StateFreq);
    SHOW_OFFSET(KVT2_DatasetHeader, fundStatus);
    SHOW_OFFSET(KVT2_Measurement, reflectedPower);

    memset(&rev, 0, sizeof rev);
    rc = kvt2dll_getDLLRevision(&rev);
    printf("revision 0x%X %s %u.%u %u\n", (unsigned)rc, rev.name, rev.major, rev.minor, (unsigned)rev.build);

    rc = kvt2dll_getKVT2Revision(0, &rev);
    printf("never connected 0x%X%s\n", (unsigned)rc, rc == KVT2_NOT_CONNECTED ? " (not connected)" : "");
    showText(0);
    rc = kvt2dll_getSystemInfo(7, &info);
    printf("handle 7 0x%X\n", (unsigned)rc);
    showText(0);
    rc = kvt2dll_getStdNumMeasurements(0, &count);
    printf("measurements 0x%X %d\n", (unsigned)rc, count);
    showText(0x2000002);
    showText(0x2000089);
    showText(0x3000000);
    printf("finalize 0x%X\n", (unsigned)kvt2dll_finalize());
    return 0;
}
