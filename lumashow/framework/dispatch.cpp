/*
 * Finds the handler for a message, command or notification in a class's table, then in those of
 * its bases, and runs it. Dispatch gets the table through a virtual call, so the search starts at
 * the most derived class.
 */
#include "framework/dispatch.h"

namespace {

bool Matches(const DispatchEntry& entry, DispatchKind kind, UINT code, UINT id)
{
    if (entry.kind != kind)
        return false;
    switch (kind) {
    case DispatchKind::Message:
    case DispatchKind::ReflectedCommand:
    case DispatchKind::ReflectedNotify:
        return entry.code == code;
    case DispatchKind::ReflectedMessage:
        if (entry.code == kAnyCtlColor)
            return code >= WM_CTLCOLORMSGBOX && code <= WM_CTLCOLORSTATIC;
        return entry.code == code;
    case DispatchKind::Command:
        // Menus send code 0, accelerators 1; BN_CLICKED is 0 as well.
        return entry.id == id && (code == 0 || code == 1);
    case DispatchKind::Control:
    case DispatchKind::Notify:
        return entry.id == id && entry.code == code;
    }
    return false;
}

}  // namespace

const DispatchEntry* FindDispatchEntry(const DispatchTable* table, DispatchKind kind, UINT code, UINT id)
{
    for (; table; table = table->base) {
        for (const DispatchEntry& entry : table->entries) {
            if (Matches(entry, kind, code, id))
                return &entry;
        }
    }
    return nullptr;
}

const DispatchTable* CCmdTarget::GetDispatchTable() const
{
    static const DispatchTable empty{nullptr, {}};
    return &empty;
}

bool CCmdTarget::Dispatch(DispatchKind kind, UINT code, UINT id, DispatchCall& call)
{
    const DispatchEntry* entry = FindDispatchEntry(GetDispatchTable(), kind, code, id);
    // A handler that returns false also ends the search; a base entry for the same code is not
    // tried.
    return entry && entry->invoke(*this, call);
}

bool CCmdTarget::OnCmdMsg(UINT id, UINT code)
{
    // Control entries go first. A button click has code 0 and can fit both kinds, while EN_CHANGE
    // (0x0300) can fit only a Control entry.
    DispatchCall call{WM_COMMAND, MAKEWPARAM(id, code), 0, 0};
    return Dispatch(DispatchKind::Control, code, id, call) || Dispatch(DispatchKind::Command, code, id, call);
}
