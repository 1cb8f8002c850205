// The library's entry point on Windows. The library's own state is created by
// the first exported call and torn down by the runtime's unload processing,
// which runs right after this entry point has handled the process detach.
//
// The library keeps background threads (the API worker, and per connection a
// listener and a scanner) that its unload processing stops and joins. A
// thread cannot end while another thread holds the loader lock, and the
// loader lock is held throughout an unload by FreeLibrary, so joining there
// would never return. The module is therefore pinned when it is loaded:
// FreeLibrary leaves it mapped (connections are closed by kvt2dll_finalize),
// and the unload processing runs once, when the process ends. By then the
// system has ended every other thread; that is recorded so the unload
// processing does not wait for them.
#include <winsock2.h>
#include <windows.h>

#include "platform/win32/ProcessState.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved != nullptr) {
        markProcessEnding();
    }
    if (reason == DLL_PROCESS_ATTACH) {
        ::DisableThreadLibraryCalls(instance);
        HMODULE pinned = nullptr;
        ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                             reinterpret_cast<LPCSTR>(&DllMain), &pinned);
    }
    return TRUE;
}
