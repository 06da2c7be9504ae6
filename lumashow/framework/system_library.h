// Functions of system libraries that the program needs only now and then
// (the file dialog, dropped files, the picture decoder), bound on first use
// instead of at process start: every library imported by the program is
// loaded and initialised before its first line runs, which under Wine costs
// tens of milliseconds each. Only the system folder is searched, so a file of
// the same name in the program's folder is never loaded in its place.
//
//   static const auto getOpen = SystemProc<decltype(&::GetOpenFileNameA)>("comdlg32.dll", "GetOpenFileNameA");
//   if (getOpen) getOpen(&ofn);
//
// Keep the result in a function-local static: the library stays loaded for
// the life of the process, and the lookup runs once.
#pragma once

#include <windows.h>

// The library `name` from the system folder, loaded unless it already is
// (null when it cannot be). Thread-safe; the reference is never released.
HMODULE LoadSystemLibrary(const char* name);

// The function `function` of system library `library` as a pointer of type
// Fn, or null.
template <typename Fn>
Fn SystemProc(const char* library, const char* function)
{
    HMODULE module = LoadSystemLibrary(library);
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, function))) : nullptr;
}
