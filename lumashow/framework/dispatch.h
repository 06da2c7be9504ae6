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
// Typed entries, the message taken apart for the handler:
//   Notify<F>(code, id)           LRESULT F(NMxx&)     - also by reference to the record:
//   ReflectedNotify<F>(code)      bool F(NMxx&, LRESULT& result)   NMHDR or one that starts with it
//                                                    (NMCUSTOMDRAW, NMLVCUSTOMDRAW, NMLISTVIEW, NMHEADERA, ...)
//   Mouse<F>(msg)                 void F(UINT keys, POINT point)    - WM_MOUSEMOVE, WM_[LMR]BUTTON{DOWN,UP,DBLCLK}:
//                                                    MK_* keys, client coordinates; result 0
//   NcMouse<F>(msg)               void F(UINT hitTest, POINT point) - WM_NCMOUSEMOVE, WM_NC[LMR]BUTTON*: HT* code,
//                                                    screen coordinates; result 0
//   HitTest<F>()                  LRESULT F(POINT point)            - WM_NCHITTEST, screen coordinates; HT* result
//   DrawItem<F>()                 void F(UINT controlId, DRAWITEMSTRUCT& item) - WM_DRAWITEM in the parent; result TRUE
//   ReflectedDrawItem<F>()        void F(DRAWITEMSTRUCT& item)      - WM_DRAWITEM in the control's own class
// Points are signed: a point left of or above a window's origin (or on a
// monitor left of the primary one) is negative.
// A reflected handler returns true when it consumed the notification; false
// lets the parent handle it as well. It runs inside the parent's message, so
// it must not call Default() (that is the parent's message, not the control's). Derived entries are searched before the
// base class's, so a derived class can replace a base entry.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <tuple>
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

template <class M>
struct MemberTraits;
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
    static constexpr size_t arity = sizeof...(A);
};
template <auto F, size_t I>
using Arg = std::tuple_element_t<I, typename MemberTraits<decltype(F)>::Args>;

// Notification records: NMHDR itself or a record whose first member is one
// (`hdr`), or is an NMCUSTOMDRAW (`nmcd`).
template <class T, class = void>
struct HasHeader : std::false_type {
};
template <class T>
struct HasHeader<T, std::enable_if_t<std::is_same_v<decltype(T::hdr), NMHDR>>> : std::true_type {
};
template <class T, class = void>
struct HasCustomDraw : std::false_type {
};
template <class T>
struct HasCustomDraw<T, std::enable_if_t<std::is_same_v<decltype(T::nmcd), NMCUSTOMDRAW>>> : std::true_type {
};
template <class T>
constexpr bool kIsNotifyRecord = std::is_same_v<T, NMHDR> || HasHeader<T>::value || HasCustomDraw<T>::value;

// The WM_NOTIFY record in the form the handler takes: NMHDR* or Record&.
template <class A>
A NotifyRecord(LPARAM lParam)
{
    if constexpr (std::is_same_v<A, NMHDR*>) {
        return reinterpret_cast<NMHDR*>(lParam);
    } else {
        static_assert(std::is_lvalue_reference_v<A> && kIsNotifyRecord<std::remove_reference_t<A>>,
                      "a notification handler takes NMHDR* or a reference to a record that starts with an NMHDR");
        return *reinterpret_cast<std::remove_reference_t<A>*>(lParam);
    }
}

inline POINT PointOf(LPARAM lParam)
{
    // Signed 16-bit halves: coordinates left of or above the origin are negative.
    return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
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
    using Traits = detail::MemberTraits<decltype(F)>;
    static_assert(Traits::arity == 1 && std::is_same_v<typename Traits::Result, LRESULT>,
                  "a Notify handler is LRESULT F(NMHDR*) or LRESULT F(Record&)");
    return {DispatchKind::Notify, code, id, [](CCmdTarget& t, DispatchCall& c) {
                c.result = (detail::Self<F>(t).*F)(detail::NotifyRecord<detail::Arg<F, 0>>(c.lParam));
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
    using Traits = detail::MemberTraits<decltype(F)>;
    static_assert(Traits::arity == 2 && std::is_same_v<typename Traits::Result, bool>,
                  "a ReflectedNotify handler is bool F(NMHDR*, LRESULT*) or bool F(Record&, LRESULT&)");
    return {DispatchKind::ReflectedNotify, code, 0, [](CCmdTarget& t, DispatchCall& c) {
                c.result = 0;
                using Result = detail::Arg<F, 1>;
                if constexpr (std::is_same_v<Result, LRESULT*>) {
                    return (detail::Self<F>(t).*F)(detail::NotifyRecord<detail::Arg<F, 0>>(c.lParam), &c.result);
                } else {
                    static_assert(std::is_same_v<Result, LRESULT&>, "the result is LRESULT* or LRESULT&");
                    return (detail::Self<F>(t).*F)(detail::NotifyRecord<detail::Arg<F, 0>>(c.lParam), c.result);
                }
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

template <auto F>
DispatchEntry Mouse(UINT message)
{
    using C = detail::Owner<F>;
    detail::CheckSignature<F, void (C::*)(UINT, POINT)>();
    return {DispatchKind::Message, message, 0, [](CCmdTarget& t, DispatchCall& c) {
                (detail::Self<F>(t).*F)(static_cast<UINT>(c.wParam), detail::PointOf(c.lParam));
                c.result = 0;
                return true;
            }};
}

// Same shape as Mouse: the hit-test code in wParam, a screen point in lParam.
template <auto F>
DispatchEntry NcMouse(UINT message)
{
    return Mouse<F>(message);
}

template <auto F>
DispatchEntry HitTest()
{
    using C = detail::Owner<F>;
    detail::CheckSignature<F, LRESULT (C::*)(POINT)>();
    return {DispatchKind::Message, WM_NCHITTEST, 0, [](CCmdTarget& t, DispatchCall& c) {
                c.result = (detail::Self<F>(t).*F)(detail::PointOf(c.lParam));
                return true;
            }};
}

template <auto F>
DispatchEntry DrawItem()
{
    using C = detail::Owner<F>;
    detail::CheckSignature<F, void (C::*)(UINT, DRAWITEMSTRUCT&)>();
    return {DispatchKind::Message, WM_DRAWITEM, 0, [](CCmdTarget& t, DispatchCall& c) {
                (detail::Self<F>(t).*F)(static_cast<UINT>(c.wParam), *reinterpret_cast<DRAWITEMSTRUCT*>(c.lParam));
                c.result = TRUE;
                return true;
            }};
}

template <auto F>
DispatchEntry ReflectedDrawItem()
{
    using C = detail::Owner<F>;
    detail::CheckSignature<F, void (C::*)(DRAWITEMSTRUCT&)>();
    return {DispatchKind::ReflectedMessage, WM_DRAWITEM, 0, [](CCmdTarget& t, DispatchCall& c) {
                (detail::Self<F>(t).*F)(*reinterpret_cast<DRAWITEMSTRUCT*>(c.lParam));
                c.result = TRUE;
                return true;
            }};
}

}  // namespace dispatch
