// vidsrc.dll's entry point: the library stays loaded once a process has
// loaded it. Its C++ run time and thread library are linked in statically;
// their first-use initialisations keep a record for the calling thread (a
// duplicate of its handle and an event), which they give back when that
// thread ends. A caller that loads and frees the library for every movie on
// a long-lived thread would unload that code first and lose one thread
// handle and one event per load, so later loads only count references.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        HMODULE pinned = nullptr;
        ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                             reinterpret_cast<LPCSTR>(instance), &pinned);
    }
    return TRUE;
}
