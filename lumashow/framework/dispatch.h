// Per-class dispatch tables: message, command id, control notification and
// WM_NOTIFY code -> member handler, plus the reflected forms a control uses
// for the notifications its parent receives about it.
//
// A class overrides GetDispatchTable() and returns a function-static table
// that names its base class's table first:
//
//   const DispatchTable* CPlayerDlg::GetDispatchTable() const
//   {
//       static const DispatchTable table{CDialog::GetDispatchTable(), {
//           dispatch::Control<&CPlayerDlg::OnPlay>(BN_CLICKED, 1041),
//           dispatch::Notify<&CPlayerDlg::OnListRightClick>(NM_RCLICK, 1046),
//           dispatch::Command<&CPlayerDlg::OnDeleteRows>(32784),
//           dispatch::Message<&CPlayerDlg::OnTimer>(WM_TIMER),
//       }};
//       return &table;
//   }
//
// Handler signatures (checked at compile time):
//   Message<F>(msg)               LRESULT F(WPARAM, LPARAM)        - result of the message
//   Command<F>(id)                void F()                         - menu/accelerator/BN_CLICKED id
//   Control<F>(code, id)          void F()                         - WM_COMMAND code from control id
//   Notify<F>(code, id)           LRESULT F(NMHDR*)                - WM_NOTIFY code from control id
//   ReflectedCommand<F>(code)     bool F()                         - in the control's own class
//   ReflectedNotify<F>(code)      bool F(NMHDR*, LRESULT* result)  - in the control's own class
//   ReflectedMessage<F>(msg)      bool F(WPARAM, LPARAM, LRESULT* result)
//        msg: WM_DRAWITEM, WM_HSCROLL, WM_VSCROLL, one WM_CTLCOLOR* or kAnyCtlColor
// A reflected handler returns true when it consumed the notification; false
// lets the parent handle it as well. It runs inside the parent's message, so
// it must not call Default() (that is the parent's message, not the control's). Derived entries are searched before the
// base class's, so a derived class can replace a base entry.
#pragma once

#include <windows.h>

#include <type_traits>
#include <vector>

class CCmdTarget;

enum class DispatchKind { Message, Command, Control, Notify, ReflectedCommand, ReflectedNotify, ReflectedMessage };

// Matches every control colour message (WM_CTLCOLORMSGBOX .. WM_CTLCOLORSTATIC)
// in a ReflectedMessage entry.
constexpr UINT kAnyCtlColor = 0xFFFFFFFFu;

// The message being dispatched and the result a handler leaves for it.
struct DispatchCall {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
};

// Calls the handler; false when a reflected handler left the notification to the parent.
using DispatchThunk = bool (*)(CCmdTarget& target, DispatchCall& call);

struct DispatchEntry {
    DispatchKind kind;
    UINT code;  // message number or notification code
    UINT id;    // command or control id (Command, Control, Notify)
    DispatchThunk invoke;
};

struct DispatchTable {
    const DispatchTable* base;
    std::vector<DispatchEntry> entries;
};

// Searches `table` and then its bases for the first entry of `kind` that
// matches (code, id).
const DispatchEntry* FindDispatchEntry(const DispatchTable* table, DispatchKind kind, UINT code, UINT id);

// Anything with a dispatch table: windows and the application object.
class CCmdTarget {
public:
    CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget() = default;

    // Runs the Command or Control entry for a WM_COMMAND (id, notification
    // code); true when one ran.
    virtual bool OnCmdMsg(UINT id, UINT code);

protected:
    // This class's table; the base version is empty.
    virtual const DispatchTable* GetDispatchTable() const;

    // Finds and runs the entry for `kind`; true when a handler ran and
    // consumed the call (its result is in call.result).
    bool Dispatch(DispatchKind kind, UINT code, UINT id, DispatchCall& call);
};

namespace dispatch {
namespace detail {

template <class M>
struct ClassOf;
template <class C, class R, class... A>
struct ClassOf<R (C::*)(A...)> {
    using type = C;
};
template <auto F>
using Owner = typename ClassOf<decltype(F)>::type;

template <auto F>
Owner<F>& Self(CCmdTarget& target)
{
    static_assert(std::is_base_of_v<CCmdTarget, Owner<F>>, "handlers must belong to a CCmdTarget class");
    return static_cast<Owner<F>&>(target);
}

template <auto F, class Expected>
constexpr void CheckSignature()
{
    static_assert(std::is_same_v<decltype(F), Expected>, "handler has the wrong signature for this dispatch entry");
}

}  // namespace detail

template <auto F>
DispatchEntry Message(UINT message)
{
    using C = detail::Owner<F>;
    detail::CheckSignature<F, LRESULT (C::*)(WPARAM, LPARAM)>();
    return {DispatchKind::Message, message, 0, [](CCmdTarget& t, DispatchCall& c) {
                c.result = (detail::Self<F>(t).*F)(c.wParam, c.lParam);
                return true;
            }};
}

template <auto F>
DispatchEntry Command(UINT id)
{
    using C = detail::Owner<F>;
    detail::CheckSignature<F, void (C::*)()>();
    return {DispatchKind::Command, 0, id, [](CCmdTarget& t, DispatchCall& c) {
                (detail::Self<F>(t).*F)();
                c.result = 0;
                return true;
            }};
}

template <auto F>
DispatchEntry Control(UINT code, UINT id)
{
    using C = detail::Owner<F>;
    detail::CheckSignature<F, void (C::*)()>();
    return {DispatchKind::Control, code, id, [](CCmdTarget& t, DispatchCall& c) {
                (detail::Self<F>(t).*F)();
                c.result = 0;
                return true;
            }};
}

template <auto F>
DispatchEntry Notify(UINT code, UINT id)
{
    using C = detail::Owner<F>;
    detail::CheckSignature<F, LRESULT (C::*)(NMHDR*)>();
    return {DispatchKind::Notify, code, id, [](CCmdTarget& t, DispatchCall& c) {
                c.result = (detail::Self<F>(t).*F)(reinterpret_cast<NMHDR*>(c.lParam));
                return true;
            }};
}

template <auto F>
DispatchEntry ReflectedCommand(UINT code)
{
    using C = detail::Owner<F>;
    detail::CheckSignature<F, bool (C::*)()>();
    return {DispatchKind::ReflectedCommand, code, 0, [](CCmdTarget& t, DispatchCall& c) {
                c.result = 0;
                return (detail::Self<F>(t).*F)();
            }};
}

template <auto F>
DispatchEntry ReflectedNotify(UINT code)
{
    using C = detail::Owner<F>;
    detail::CheckSignature<F, bool (C::*)(NMHDR*, LRESULT*)>();
    return {DispatchKind::ReflectedNotify, code, 0, [](CCmdTarget& t, DispatchCall& c) {
                c.result = 0;
                return (detail::Self<F>(t).*F)(reinterpret_cast<NMHDR*>(c.lParam), &c.result);
            }};
}

template <auto F>
DispatchEntry ReflectedMessage(UINT message)
{
    using C = detail::Owner<F>;
    detail::CheckSignature<F, bool (C::*)(WPARAM, LPARAM, LRESULT*)>();
    return {DispatchKind::ReflectedMessage, message, 0, [](CCmdTarget& t, DispatchCall& c) {
                c.result = 0;
                return (detail::Self<F>(t).*F)(c.wParam, c.lParam, &c.result);
            }};
}

}  // namespace dispatch
