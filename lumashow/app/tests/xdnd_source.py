"""An X drag-and-drop source (the XDND protocol, version 5) that drops a
list of files onto whatever window lies under a point of the screen, the
way a file manager does. Wine receives such drops and hands them to a window
that accepts files as WM_DROPFILES. Uses libX11 through ctypes.
"""
import ctypes
import ctypes.util
import time

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

Window = ctypes.c_ulong
Atom = ctypes.c_ulong
Time = ctypes.c_ulong

ClientMessage = 33
SelectionRequest = 30
SelectionNotify = 31
PropModeReplace = 0
NoEventMask = 0


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XSelectionRequestEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", Window), ("requestor", Window),
                ("selection", Atom), ("target", Atom), ("property", Atom), ("time", Time)]


class XSelectionEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", Window), ("selection", Atom),
                ("target", Atom), ("property", Atom), ("time", Time)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", XClientMessageEvent),
                ("xselectionrequest", XSelectionRequestEvent), ("xselection", XSelectionEvent),
                ("pad", ctypes.c_long * 24)]


_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = Window
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XInternAtom.restype = Atom
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XCreateSimpleWindow.restype = Window
_x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
_x11.XSetSelectionOwner.argtypes = [ctypes.c_void_p, Atom, Window, Time]
_x11.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
_x11.XChangeProperty.argtypes = [ctypes.c_void_p, Window, Atom, Atom, ctypes.c_int, ctypes.c_int,
                                 ctypes.c_char_p, ctypes.c_int]
_x11.XPending.argtypes = [ctypes.c_void_p]
_x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XDestroyWindow.argtypes = [ctypes.c_void_p, Window]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XQueryPointer.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                               ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                               ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                               ctypes.POINTER(ctypes.c_uint)]
_x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, Window, Window, ctypes.c_int, ctypes.c_int,
                                       ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(Window)]
_x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                    Atom, ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int),
                                    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                    ctypes.POINTER(ctypes.c_void_p)]
_x11.XFree.argtypes = [ctypes.c_void_p]


def _uri(path):
    from urllib.parse import quote
    return "file://" + quote(path)


def _has_property(display, window, atom):
    actual_type = Atom()
    actual_format = ctypes.c_int()
    items = ctypes.c_ulong()
    after = ctypes.c_ulong()
    data = ctypes.c_void_p()
    status = _x11.XGetWindowProperty(display, window, atom, 0, 1, 0, 0, ctypes.byref(actual_type),
                                     ctypes.byref(actual_format), ctypes.byref(items), ctypes.byref(after),
                                     ctypes.byref(data))
    if data.value:
        _x11.XFree(data)
    return status == 0 and actual_type.value != 0


def _target_at(display, root, x, y, aware):
    """The deepest window under (x, y) that announces XdndAware."""
    found = 0
    parent = root
    while True:
        dx, dy = ctypes.c_int(), ctypes.c_int()
        child = Window()
        _x11.XTranslateCoordinates(display, root, parent, x, y, ctypes.byref(dx), ctypes.byref(dy),
                                   ctypes.byref(child))
        if _has_property(display, parent, aware):
            found = parent
        if not child.value:
            return found
        parent = child.value


def drop_files(display_name, paths, at, timeout=10.0):
    """Drops `paths` at root point `at`; returns True when the target
    reported the drop finished (or accepted it)."""
    display = _x11.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError("cannot open display " + display_name)
    atom = lambda name: _x11.XInternAtom(display, name.encode(), 0)
    root = _x11.XDefaultRootWindow(display)
    source = _x11.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
    xdnd_aware, xdnd_selection = atom("XdndAware"), atom("XdndSelection")
    uri_list = atom("text/uri-list")
    payload = "".join(_uri(p) + "\r\n" for p in paths).encode()
    x, y = at
    target = _target_at(display, root, x, y, xdnd_aware)
    if not target:
        _x11.XCloseDisplay(display)
        raise RuntimeError("no drop target at %d,%d" % at)
    _x11.XSetSelectionOwner(display, xdnd_selection, source, 0)

    def send(name, data):
        event = XEvent()
        event.xclient.type = ClientMessage
        event.xclient.display = display
        event.xclient.window = target
        event.xclient.message_type = atom(name)
        event.xclient.format = 32
        for i, value in enumerate(data):
            event.xclient.data[i] = value
        _x11.XSendEvent(display, target, 0, NoEventMask, ctypes.byref(event))
        _x11.XFlush(display)

    def serve(until, want=None):
        """Answers selection requests until `want` arrives or time is up."""
        event = XEvent()
        while time.monotonic() < until:
            while _x11.XPending(display):
                _x11.XNextEvent(display, ctypes.byref(event))
                if event.type == SelectionRequest:
                    request = event.xselectionrequest
                    reply = XEvent()
                    reply.xselection.type = SelectionNotify
                    reply.xselection.display = display
                    reply.xselection.requestor = request.requestor
                    reply.xselection.selection = request.selection
                    reply.xselection.target = request.target
                    reply.xselection.time = request.time
                    reply.xselection.property = 0
                    if request.target == uri_list:
                        _x11.XChangeProperty(display, request.requestor, request.property, uri_list, 8,
                                             PropModeReplace, payload, len(payload))
                        reply.xselection.property = request.property
                    _x11.XSendEvent(display, request.requestor, 0, NoEventMask, ctypes.byref(reply))
                    _x11.XFlush(display)
                elif event.type == ClientMessage and want and event.xclient.message_type == atom(want):
                    return True
            time.sleep(0.01)
        return False

    end = time.monotonic() + timeout
    send("XdndEnter", [source, 5 << 24, uri_list, 0, 0])
    serve(time.monotonic() + 0.3)
    send("XdndPosition", [source, 0, (x << 16) | y, 0, atom("XdndActionCopy")])
    serve(min(end, time.monotonic() + 2.0), "XdndStatus")
    send("XdndDrop", [source, 0, 0, 0, 0])
    finished = serve(end, "XdndFinished")
    _x11.XDestroyWindow(display, source)
    _x11.XCloseDisplay(display)
    return finished
