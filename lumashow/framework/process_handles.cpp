/*
 * Counts one process's kernel handles by reading the handle table of the whole system and
 * filtering it by process id. ReadHandleTable grows a byte buffer until the table fits;
 * CountProcessHandles then views those bytes as a header with trailing entries and tallies each
 * match in the total and under its type.
 */
#include "framework/process_handles.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

struct HandleEntry {  // SYSTEM_HANDLE_TABLE_ENTRY_INFO_EX
    void* object;
    ULONG_PTR processId;
    ULONG_PTR handle;
    ULONG access;
    USHORT creatorBackTraceIndex;
    USHORT objectTypeIndex;
    ULONG attributes;
    ULONG reserved;
};

struct HandleTable {  // SYSTEM_HANDLE_INFORMATION_EX
    ULONG_PTR count;
    ULONG_PTR reserved;
    // Declared with one element, but `count` entries follow in memory. The system writes this
    // layout, so fields must not be reordered or resized.
    HandleEntry entries[1];
};

constexpr int kSystemExtendedHandleInformation = 64;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
constexpr size_t kLargestTable = 64u << 20;

// The whole system's handle table; false when it cannot be read.
bool ReadHandleTable(std::vector<uint8_t>& buffer)
{
    using Query = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
    // Not in the import libraries: looked up at run time.
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return false;
    buffer.resize(1 << 16);
    for (;;) {
        ULONG needed = 0;
        const LONG status =
            query(kSystemExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == kInfoLengthMismatch && buffer.size() < kLargestTable) {
            // The table may grow between calls, hence the spare 4096 bytes: from 65536 with 200000
            // needed, the larger of 131072 and 204096 is taken.
            buffer.resize(std::max<size_t>(buffer.size() * 2, static_cast<size_t>(needed) + 4096));
            continue;
        }
        return status >= 0;
    }
}

}  // namespace

bool CountProcessHandles(DWORD processId, ProcessHandles& handles)
{
    handles = ProcessHandles();
    std::vector<uint8_t> buffer;
    if (!ReadHandleTable(buffer))
        return false;
    const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
    for (ULONG_PTR i = 0; i < table->count; ++i) {
        const HandleEntry& entry = table->entries[i];
        if (entry.processId != processId)
            continue;
        ++handles.total;
        ++handles.byType[entry.objectTypeIndex];
    }
    return true;
}
