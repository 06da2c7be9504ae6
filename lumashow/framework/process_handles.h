// The kernel handles a process holds, counted in the system's handle table
// and grouped by object type, so that a leak shows what it leaks (events,
// threads, semaphores ...). Works for any process, this one included: under
// Wine, GetProcessHandleCount answers 0 and the table is the only source.
//
//   ProcessHandles before, after;
//   CountProcessHandles(::GetCurrentProcessId(), before);
//   ...
//   CountProcessHandles(::GetCurrentProcessId(), after);
//   int grownEvents = after.Of(eventType) - before.Of(eventType);
//
// Type indexes are the system's own and differ between systems; compare them
// only with counts taken on the same one.
#pragma once

#include <windows.h>

#include <map>

struct ProcessHandles {
    unsigned long total = 0;
    std::map<int, int> byType;  // object type index -> handles of that type

    int Of(int type) const
    {
        const auto found = byType.find(type);
        return found == byType.end() ? 0 : found->second;
    }
};

// False (and nothing counted) when the system's handle table cannot be read.
bool CountProcessHandles(DWORD processId, ProcessHandles& handles);

