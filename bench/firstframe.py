# firstframe.py: times any X program from its spawn to its first frame, seen from outside: the
# first drawing (an X DAMAGE report) into a top-level window after it has been mapped. Used for
# the peer row, where the other program cannot report its own frame; the game is timed the same
# way there, so the two numbers compare.
import ctypes
import ctypes.util
import os
import select
import signal
import subprocess
import time

CREATE_NOTIFY = 16
MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
DAMAGE_REPORT_NON_EMPTY = 3


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


class XAnyWindowEvent(ctypes.Structure):
    # The head that XCreateWindowEvent, XMapEvent and XDamageNotifyEvent share: after the
    # display, the event's window (or the damaged drawable), then the window concerned.
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("first", ctypes.c_ulong), ("second", ctypes.c_ulong)]


def _libraries():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    damage = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
    damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    damage.XDamageCreate.restype = ctypes.c_ulong
    damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
    return x11, damage


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)


def peak_memory_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return -1


def first_frame(command, cwd, timeout=60, keep_alive=False):
    """Spawns command; returns (ns from the spawn to its first frame, VmHWM in kB then).
    Unless keep_alive, the program is then ended (SIGTERM); otherwise it is waited for."""
    x11, damage = _libraries()
    display = x11.XOpenDisplay(None)
    if not display:
        raise RuntimeError("cannot open the X display")
    x11.XSetErrorHandler(_ERROR_HANDLER)  # a window may be gone before its damage is asked
    try:
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not damage.XDamageQueryExtension(display, ctypes.byref(event_base), ctypes.byref(error_base)):
            raise RuntimeError("the X server has no DAMAGE extension")
        root = x11.XDefaultRootWindow(display)
        x11.XSelectInput(display, root, SUBSTRUCTURE_NOTIFY_MASK)
        x11.XSync(display, 0)
        fd = x11.XConnectionNumber(display)
        spawn = time.monotonic_ns()
        proc = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        watched, mapped = set(), set()
        event = XEvent()
        frame = None
        deadline = time.monotonic() + timeout
        while frame is None:
            if not x11.XPending(display):
                left = deadline - time.monotonic()
                if left <= 0 or proc.poll() is not None:
                    proc.kill()
                    proc.wait()
                    raise RuntimeError(f"{command[0]}: no frame")
                select.select([fd], [], [], min(left, 0.5))
                continue
            x11.XNextEvent(display, ctypes.byref(event))
            head = ctypes.cast(ctypes.byref(event), ctypes.POINTER(XAnyWindowEvent)).contents
            if event.type == CREATE_NOTIFY and head.first == root:
                # Watched from its creation, before anything can be drawn into it.
                damage.XDamageCreate(display, head.second, DAMAGE_REPORT_NON_EMPTY)
                x11.XSync(display, 0)
                watched.add(head.second)
            elif event.type == MAP_NOTIFY and head.first == root:
                mapped.add(head.second)
            elif event.type == event_base.value and head.first in watched & mapped:
                frame = time.monotonic_ns()
        memory = peak_memory_kb(proc.pid)
        if keep_alive:
            proc.wait(timeout=timeout)
        else:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        return frame - spawn, memory
    finally:
        x11.XCloseDisplay(display)
