/* Prints the library's revision and the text of the success status. */
#include <VelkKVT2API.h>
#include <stdio.h>
#include <string.h>

int main(void) {
    KVT2_Revision rev;
    KVT2_ErrorInfo info;
    memset(&rev, 0, sizeof rev);
    memset(&info, 0, sizeof info);
    if (kvt2dll_getDLLRevision(&rev) != KVT2_STATUS_BASE + 1) return 1;
    info.code = KVT2_STATUS_BASE + 1;
    kvt2dll_getLastError(&info);
    printf("%s %u.%u %u|%s\n", rev.name, (unsigned)rev.major, (unsigned)rev.minor, (unsigned)rev.build, info.text);
    return 0;
}
