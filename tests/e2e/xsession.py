# xsession.py: a private Xvfb display and what the tests see of it through libX11: top-level
# windows, their properties, screen pictures and the window manager's close request.
import ctypes
import ctypes.util
import os
import select
import struct
import subprocess
import time
import zlib

ANY_PROPERTY_TYPE = 0
IS_VIEWABLE = 2
Z_PIXMAP = 2
CLIENT_MESSAGE = 33
PROPERTY_CHANGE_MASK = 1 << 22


class XServer:
    """An Xvfb of its own on a free display number; stop() ends it."""

    def __init__(self, logPath, width=1024, height=768):
        self.width, self.height = width, height
        readEnd, writeEnd = os.pipe()
        self._log = open(logPath, "wb")
        self._process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(writeEnd), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(writeEnd,), stdin=subprocess.DEVNULL, stdout=self._log, stderr=self._log)
        os.close(writeEnd)
        try:
            number = b""
            # Xvfb writes the display number and a newline once it accepts clients.
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([readEnd], [], [], 30)
                chunk = os.read(readEnd, 16) if ready else b""
                if not chunk:
                    self.stop()
                    raise RuntimeError(f"Xvfb did not start; see {logPath}")
                number += chunk
        finally:
            os.close(readEnd)
        self.display = ":" + number.decode().strip()

    def stop(self):
        if self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(10)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        self._log.close()


class _WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("c_class", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _Image(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("message", _ClientMessage), ("pad", ctypes.c_long * 24)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


def _loadXlib():
    lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    lib.XDefaultRootWindow.restype = ctypes.c_ulong
    lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    lib.XInternAtom.restype = ctypes.c_ulong
    lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    lib.XGetAtomName.restype = ctypes.c_void_p
    lib.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    lib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                               ctypes.POINTER(ctypes.c_uint)]
    lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                         ctypes.POINTER(_WindowAttributes)]
    lib.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                          ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_ulong)]
    lib.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                       ctypes.c_long, ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_void_p)]
    lib.XGetImage.restype = ctypes.POINTER(_Image)
    lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    lib.XDestroyImage.argtypes = [ctypes.POINTER(_Image)]
    lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_Event)]
    lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_int)]
    lib.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                     ctypes.POINTER(ctypes.c_int)]
    lib.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
    lib.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                        ctypes.POINTER(ctypes.c_int)]
    lib.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
    lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    lib.XPending.argtypes = [ctypes.c_void_p]
    lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
    lib.XFree.argtypes = [ctypes.c_void_p]
    lib.XSetErrorHandler.restype = ctypes.c_void_p
    lib.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
    return lib


class Picture:
    """A rectangle of the screen, 24-bit RGB, with (0, 0) at its top left."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def savePng(self, path):
        rows = b"".join(b"\0" + self.rgb[3 * self.width * y:3 * self.width * (y + 1)]
                        for y in range(self.height))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n"
                    + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


class XDisplay:
    """A client connection to the display. X errors (a window gone between two requests) are
    ignored; the call that met one returns nothing useful rather than ending the test run."""

    def __init__(self, name):
        self._x = _loadXlib()
        self._onError = _ERROR_HANDLER(lambda display, event: 0)
        self._x.XSetErrorHandler(self._onError)
        self._d = self._x.XOpenDisplay(name.encode())
        if not self._d:
            raise RuntimeError(f"cannot open display {name}")
        self.root = self._x.XDefaultRootWindow(self._d)
        self._atoms = {}

    def close(self):
        if self._d:
            self._x.XCloseDisplay(self._d)
            self._d = None

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self._x.XInternAtom(self._d, name.encode(), 0)
        return self._atoms[name]

    def atomName(self, atom):
        p = self._x.XGetAtomName(self._d, atom)
        if not p:
            return ""
        name = ctypes.string_at(p).decode()
        self._x.XFree(p)
        return name

    def children(self, window):
        """The window's children, bottom to top."""
        rootReturn, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self._x.XQueryTree(self._d, window, ctypes.byref(rootReturn), ctypes.byref(parent),
                                  ctypes.byref(children), ctypes.byref(count)):
            return []
        windows = [children[i] for i in range(count.value)]
        if children:
            self._x.XFree(children)
        return windows

    def _client(self, window, depth=3):
        """The client window that a reparenting window manager's frame holds (the one with
        WM_STATE), or None."""
        for child in reversed(self.children(window)):
            if self.property(child, "WM_STATE") is not None:
                return child
            found = depth > 1 and self._client(child, depth - 1)
            if found:
                return found
        return None

    def topLevels(self):
        """The programs' viewable top-level windows (menus and popups included), bottom to top:
        the root's children, or in a window manager's frame the client window it holds."""
        windows = []
        for w in self.children(self.root):
            if not self.isViewable(w):
                continue
            if self.property(w, "WM_STATE") is None and not self.isOverrideRedirect(w):
                w = self._client(w) or w
            if self.isViewable(w):
                windows.append(w)
        return windows

    def _attributes(self, window):
        attributes = _WindowAttributes()
        if not self._x.XGetWindowAttributes(self._d, window, ctypes.byref(attributes)):
            return None
        return attributes

    def addKeys(self, letters):
        """Gives each lower-case letter, with its capital on the shifted level, a key of its own
        among the unused keycodes, so that typing it needs no remapping while a program runs."""
        low, high = ctypes.c_int(), ctypes.c_int()
        self._x.XDisplayKeycodes(self._d, ctypes.byref(low), ctypes.byref(high))
        count = high.value - low.value + 1
        perCode = ctypes.c_int()
        table = self._x.XGetKeyboardMapping(self._d, low.value, count, ctypes.byref(perCode))
        free = [low.value + i for i in range(count)
                if not any(table[i * perCode.value + j] for j in range(perCode.value))]
        self._x.XFree(table)
        if len(free) < len(letters):
            raise RuntimeError("not enough unused keycodes for the test letters")
        for code, letter in zip(free, letters):
            pair = (ctypes.c_ulong * 2)(*(keysym(c) for c in (letter, letter.upper())))
            self._x.XChangeKeyboardMapping(self._d, code, 2, pair, 1)
        self._x.XSync(self._d, 0)

    def focusWindow(self):
        """The window that has the keyboard focus (0 for none, 1 for the pointer's window)."""
        window, revert = ctypes.c_ulong(), ctypes.c_int()
        self._x.XGetInputFocus(self._d, ctypes.byref(window), ctypes.byref(revert))
        return window.value

    def isViewable(self, window):
        attributes = self._attributes(window)
        return attributes is not None and attributes.map_state == IS_VIEWABLE

    def isOverrideRedirect(self, window):
        attributes = self._attributes(window)
        return attributes is not None and bool(attributes.override_redirect)

    def geometry(self, window):
        """(x, y, width, height) on the screen, or None for a window that is gone."""
        attributes = self._attributes(window)
        if attributes is None:
            return None
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self._x.XTranslateCoordinates(self._d, window, self.root, 0, 0, ctypes.byref(x),
                                      ctypes.byref(y), ctypes.byref(child))
        return (x.value, y.value, attributes.width, attributes.height)

    def property(self, window, name):
        """(type name, format, bytes) of the property, or None when the window lacks it."""
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        status = self._x.XGetWindowProperty(self._d, window, self.atom(name), 0, 1 << 24, 0,
                                            ANY_PROPERTY_TYPE, ctypes.byref(kind), ctypes.byref(fmt),
                                            ctypes.byref(count), ctypes.byref(after),
                                            ctypes.byref(data))
        if status != 0 or kind.value == 0:
            return None
        # Format 32 items arrive as C longs, whatever their size on the wire.
        itemSize = {8: 1, 16: ctypes.sizeof(ctypes.c_short), 32: ctypes.sizeof(ctypes.c_long)}
        raw = ctypes.string_at(data, count.value * itemSize[fmt.value]) if data else b""
        if data:
            self._x.XFree(data)
        return (self.atomName(kind.value), fmt.value, raw)

    def longs(self, window, name):
        found = self.property(window, name)
        if found is None or found[1] != 32:
            return []
        size = ctypes.sizeof(ctypes.c_long)
        return [int.from_bytes(found[2][i:i + size], "little", signed=False)
                for i in range(0, len(found[2]), size)]

    def title(self, window):
        found = self.property(window, "_NET_WM_NAME") or self.property(window, "WM_NAME")
        return found[2].decode("utf-8", "replace") if found else None

    def wmClass(self, window):
        """(instance, class) from WM_CLASS, or None."""
        found = self.property(window, "WM_CLASS")
        if found is None:
            return None
        parts = found[2].split(b"\0")
        return (parts[0].decode(), parts[1].decode() if len(parts) > 1 else "")

    def windowTypes(self, window):
        return [self.atomName(a) for a in self.longs(window, "_NET_WM_WINDOW_TYPE")]

    def pid(self, window):
        values = self.longs(window, "_NET_WM_PID")
        return values[0] if values else None

    def sizeLimits(self, window):
        """(minimum, maximum) size from WM_NORMAL_HINTS, each None when not given."""
        hints = self.longs(window, "WM_NORMAL_HINTS")
        if len(hints) < 9:
            return (None, None)
        minimum = (hints[5], hints[6]) if hints[0] & 16 else None
        maximum = (hints[7], hints[8]) if hints[0] & 32 else None
        return (minimum, maximum)

    def iconSizes(self, window):
        """The (width, height) of every picture in _NET_WM_ICON."""
        values, sizes, i = self.longs(window, "_NET_WM_ICON"), [], 0
        while i + 2 <= len(values):
            width, height = values[i], values[i + 1]
            sizes.append((width, height))
            i += 2 + width * height
        return sizes

    def capture(self, x, y, width, height):
        image = self._x.XGetImage(self._d, self.root, x, y, width, height, (1 << 64) - 1, Z_PIXMAP)
        if not image:
            raise RuntimeError(f"cannot read the screen at {x},{y} {width}x{height}")
        try:
            im = image.contents
            if im.bits_per_pixel != 32 or im.red_mask != 0xFF0000 or im.blue_mask != 0xFF:
                raise RuntimeError(f"unexpected screen format: {im.bits_per_pixel} bpp")
            raw = ctypes.string_at(im.data, im.bytes_per_line * height)
        finally:
            self._x.XDestroyImage(image)
        rgb = bytearray(3 * width * height)
        stride = 4 * width
        for row in range(height):
            line = raw[row * im.bytes_per_line:row * im.bytes_per_line + stride]
            out = 3 * width * row
            rgb[out:out + 3 * width:3] = line[2::4]
            rgb[out + 1:out + 3 * width:3] = line[1::4]
            rgb[out + 2:out + 3 * width:3] = line[0::4]
        return Picture(width, height, bytes(rgb))

    def screen(self, width, height):
        return self.capture(0, 0, width, height)

    def watchStartupMessages(self):
        """From now on, startup notification messages sent to the root are collected."""
        self._startupChunks = []
        self._x.XSelectInput(self._d, self.root, PROPERTY_CHANGE_MASK)
        self._x.XSync(self._d, 0)

    def startupMessages(self):
        """The complete startup notification messages received since watchStartupMessages."""
        kinds = (self.atom("_NET_STARTUP_INFO_BEGIN"), self.atom("_NET_STARTUP_INFO"))
        self._x.XSync(self._d, 0)
        event = _Event()
        while self._x.XPending(self._d):
            self._x.XNextEvent(self._d, ctypes.byref(event))
            m = event.message
            if m.type == CLIENT_MESSAGE and m.message_type in kinds and m.format == 8:
                chunk = bytes(m.data)[:20]
                self._startupChunks.append((m.message_type == kinds[0], chunk))
        messages, current = [], None
        for begins, chunk in self._startupChunks:
            if begins or current is None:
                current = b""
            current += chunk.split(b"\0")[0]
            if b"\0" in chunk:
                messages.append(current.decode("utf-8", "replace"))
                current = None
        return messages

    def requestClose(self, window):
        """What a window manager sends when the user clicks the close box."""
        event = _Event()
        event.message.type = CLIENT_MESSAGE
        event.message.window = window
        event.message.message_type = self.atom("WM_PROTOCOLS")
        event.message.format = 32
        event.message.data[0] = self.atom("WM_DELETE_WINDOW")
        event.message.data[1] = 0  # CurrentTime
        self._x.XSendEvent(self._d, window, 0, 0, ctypes.byref(event))
        self._x.XSync(self._d, 0)


def keysym(character):
    """The X keysym of a Latin-1 character or else of its Unicode code point."""
    code = ord(character)
    return code if code < 0x100 else 0x1000000 + code


def waitFor(condition, timeout, what, interval=0.02):
    """Polls condition until it returns something true and returns that; raises TimeoutError
    naming what was awaited when timeout seconds pass first."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)
