// Reachability test through the system's ping program, started with
// CreateProcessA as "ping -w 100 -n 1 <address>" and given at most 200 ms to
// end with exit code 0. The address is checked to be a plain dotted IPv4 text
// first, and the default program is taken from the system directory, never
// from the current directory or the search path. Its output goes to the null
// device.
#include "platform/Ping.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

const char* const kSystemPingFile = "\\ping.exe";
const char* const kNullDevice = "NUL";
const char* const kCommandFormat = "%s -w %d -n 1 %s";

// The program file: the system's own ping for the default name.
std::string applicationPath(const std::string& program) {
    if (program != Ping::kDefaultProgram) {
        return program;
    }
    char dir[MAX_PATH];
    const UINT n = ::GetSystemDirectoryA(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        return std::string();
    }
    return std::string(dir, n) + kSystemPingFile;
}

}  // namespace

Ping::Result Ping::runProgram(const char* dottedAddress) {
    const std::string program = Ping::program();
    const std::string application = applicationPath(program);
    if (application.empty()) {
        return kNotStarted;
    }
    // The program's own name as the first word of the command line, quoted
    // so that a path with spaces stays one word.
    const std::string first = program == Ping::kDefaultProgram ? program : "\"" + program + "\"";
    std::string command(first.size() + 64, '\0');
    const int n =
        std::snprintf(command.data(), command.size(), kCommandFormat, first.c_str(), kReplyWaitMs, dottedAddress);
    if (n <= 0 || static_cast<size_t>(n) >= command.size()) {
        return kNotStarted;
    }
    command.resize(static_cast<size_t>(n));

    // No window, and the child's output does not reach the application's
    // console: its standard handles are the null device, and that handle is
    // the only one it inherits.
    SECURITY_ATTRIBUTES inheritable;
    std::memset(&inheritable, 0, sizeof inheritable);
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    HANDLE nul = ::CreateFileA(kNullDevice, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inheritable, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOEXA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.StartupInfo.cb = sizeof startup;
    SIZE_T listSize = 0;
    std::string listBuffer;
    BOOL inherit = FALSE;
    DWORD flags = CREATE_NO_WINDOW;
    if (nul != INVALID_HANDLE_VALUE) {
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
        listBuffer.resize(listSize);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
        if (listSize != 0 && ::InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
            if (::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &nul, sizeof nul, nullptr,
                                            nullptr)) {
                startup.lpAttributeList = list;
                startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
                startup.StartupInfo.hStdInput = nul;
                startup.StartupInfo.hStdOutput = nul;
                startup.StartupInfo.hStdError = nul;
                inherit = TRUE;
                flags |= EXTENDED_STARTUPINFO_PRESENT;
            } else {
                ::DeleteProcThreadAttributeList(list);
            }
        }
    }
    PROCESS_INFORMATION child;
    std::memset(&child, 0, sizeof child);
    const BOOL created = ::CreateProcessA(application.c_str(), command.data(), nullptr, nullptr, inherit, flags,
                                          nullptr, nullptr, &startup.StartupInfo, &child);
    if (startup.lpAttributeList != nullptr) {
        ::DeleteProcThreadAttributeList(startup.lpAttributeList);
    }
    if (nul != INVALID_HANDLE_VALUE) {
        ::CloseHandle(nul);
    }
    if (!created) {
        return kNotStarted;
    }

    const DWORD waited = ::WaitForSingleObject(child.hProcess, static_cast<DWORD>(kOverallLimitMs));
    DWORD exitCode = 0;
    const bool haveCode = ::GetExitCodeProcess(child.hProcess, &exitCode) != 0;
    Result result;
    if (waited == WAIT_TIMEOUT || (haveCode && exitCode == STILL_ACTIVE)) {
        // Still running at the limit: it ends by itself within its own
        // reply wait, but it is not left behind.
        ::TerminateProcess(child.hProcess, 1);
        result = kTimedOut;
    } else if (!haveCode) {
        result = kReplied;  // no exit code can be read: taken as 0
    } else {
        result = exitCode == 0 ? kReplied : kNoReply;
    }
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    return result;
}
