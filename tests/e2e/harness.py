# harness.py: the game as a player meets it: the built program started in a play folder of its
# own on a private X display, driven by real pointer and key input (xdotool), and read back from
# the screen, its windows and the files it leaves.
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from xsession import XDisplay, XServer, waitFor

PROGRAM = os.environ.get("VELMIRA_BIN", "")
PLAY_DIR = os.environ.get("VELMIRA_PLAY_DIR", "")
ARTIFACTS = os.environ.get("VELMIRA_E2E_ARTIFACTS", tempfile.gettempdir())
SKIP_CODE = 77

# The main window's client area and the board inside it, in pixels.
CLIENT_SIZE = (790, 428)
PEG_LEFT = (0, 264, 528)  # left, centre, right peg panel
PANEL_TOP = 49
PANEL_SIZE = (265, 337)
SLOT_HEIGHT = 25
POLE_LEFT = 120
LEFT, CENTRE, RIGHT = 0, 1, 2

# A window or a change on screen shows within this many seconds on a loaded machine.
PATIENCE = 30.0


def discWidth(index):
    return 250 - 24 * (index - 1)


def settingsText(sound="on", bg="clGray", discColours="off", difficulty=3, speed=500):
    return ("[tarvo]\r\n" f"sound={sound}\r\n" f"bg_color={bg}\r\n" f"disk_color={discColours}\r\n"
            f"game_difficulty={difficulty}\r\n" f"intro_speed={speed}\r\n").encode("latin-1")


def resultRecord(name, time, moves, level):
    """One 75-byte record of eredm.dat, as the game writes it."""
    return (name.encode("cp1250").ljust(30)[:30] + time.encode("cp1250").ljust(15)
            + str(moves).encode().ljust(15) + level.encode("cp1250").ljust(15))


def towerMoves(count, source, target, spare):
    if count == 0:
        return []
    return (towerMoves(count - 1, source, spare, target) + [(source, target)]
            + towerMoves(count - 1, spare, target, source))


def missingTools():
    missing = [tool for tool in ("Xvfb", "xdotool") if shutil.which(tool) is None]
    if not PROGRAM or not os.access(PROGRAM, os.X_OK):
        missing.append("the built program (VELMIRA_BIN)")
    if not PLAY_DIR or not os.path.isfile(os.path.join(PLAY_DIR, "trvres.pak")):
        missing.append("the play folder (VELMIRA_PLAY_DIR)")
    return missing


def privateAccessibilityBus(folder):
    """Has the session bus start its accessibility bus, on the first request for it, in a runtime
    folder of the test's own. Without one its socket is ~/.cache/at-spi/bus, the same for every
    session of the user: two tests at once would each find the other's bus."""
    os.makedirs(folder, mode=0o700, exist_ok=True)
    subprocess.run(["dbus-update-activation-environment", f"XDG_RUNTIME_DIR={folder}"], check=True,
                   stdin=subprocess.DEVNULL, timeout=PATIENCE)


def main(extraCheck=None):
    """Runs the calling test module; a machine without an X server to start is a skip (77).
    With VELMIRA_E2E_REQUIRED set (CI), a skip of the module or of any test in it fails."""
    required = bool(os.environ.get("VELMIRA_E2E_REQUIRED"))
    missing = missingTools() + (extraCheck() if extraCheck else [])
    if missing:
        print("e2e skipped, missing: " + ", ".join(missing))
        sys.exit(1 if required else SKIP_CODE)
    result = unittest.main(module="__main__", verbosity=2, exit=False).result
    if required and result.skipped:
        print("e2e: %d test(s) skipped where none may be" % len(result.skipped))
        sys.exit(1)
    sys.exit(0 if result.wasSuccessful() else 1)


class Board:
    """The three pegs read from the screen: for each, the disc in slot 1 (bottom) upwards, a disc
    named by its size index (1 the widest), 0 for an empty slot below an occupied one and -1
    for a picture of no disc's width."""

    def __init__(self, pegs):
        self.pegs = tuple(tuple(p) for p in pegs)

    def __eq__(self, other):
        return isinstance(other, Board) and self.pegs == other.pegs

    def __repr__(self):
        return "Board(left=%s, centre=%s, right=%s)" % tuple(list(p) for p in self.pegs)

    def height(self, peg):
        return len(self.pegs[peg])

    def after(self, source, target):
        pegs = [list(p) for p in self.pegs]
        pegs[target].append(pegs[source].pop())
        return Board(pegs)

    @staticmethod
    def tower(count, peg=CENTRE):
        pegs = [[], [], []]
        pegs[peg] = list(range(1, count + 1))
        return Board(pegs)


def colourDistance(a, b):
    return sum(abs(x - y) for x, y in zip(a, b))


class Game:
    """One run of the program. Every wait is for something the program shows or writes."""

    def __init__(self, x, folder, env, argv):
        self.x = x
        self.log = open(os.path.join(folder, "..", "game.log"), "ab")
        self.process = subprocess.Popen(argv, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self._main = None

    # --- the process ---

    def running(self):
        return self.process.poll() is None

    def waitExit(self, timeout=PATIENCE):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.fail(f"the program did not end within {timeout} s")

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait()
        self.log.close()

    def fail(self, message):
        """Raises with the message, a picture of the screen and the program's output."""
        picture = os.path.join(ARTIFACTS, f"velmira-e2e-{os.getpid()}-{id(self) % 100000}.png")
        try:
            self.x.display.screen(self.x.server.width, self.x.server.height).savePng(picture)
        except Exception as error:  # the picture only helps; the message is what counts
            picture = f"(no picture: {error})"
        try:
            windows = [title for _, title in self.windows()] if self.running() else "(ended)"
        except Exception as error:
            windows = f"(unknown: {error})"
        self.log.flush()
        with open(self.log.name, "rb") as f:
            output = f.read().decode("utf-8", "replace")[-2000:]
        raise AssertionError(f"{message}\nscreen: {picture}\nthe program's windows: {windows}"
                             f"\nprogram output:\n{output}")

    def waitUntil(self, condition, what, timeout=PATIENCE):
        try:
            return waitFor(condition, timeout, what)
        except TimeoutError as error:
            self.fail(str(error))

    # --- windows ---

    def windows(self):
        """The program's viewable top-level windows as (id, title), bottom to top."""
        d = self.x.display
        return [(w, d.title(w)) for w in d.topLevels()
                if d.pid(w) == self.process.pid and not d.isOverrideRedirect(w)]

    def findWindow(self, title, dialog=None, size=None):
        """The topmost window with the title; dialog and size narrow the choice."""
        d = self.x.display
        for w, t in reversed(self.windows()):
            if t != title:
                continue
            if dialog is not None and dialog != ("_NET_WM_WINDOW_TYPE_DIALOG" in d.windowTypes(w)):
                continue
            if size is not None and tuple(d.geometry(w)[2:]) != tuple(size):
                continue
            return w
        return None

    def waitWindow(self, title, dialog=None, size=None, timeout=PATIENCE):
        def found():
            if not self.running():
                self.fail(f"the program ended ({self.process.returncode}) before showing {title!r}")
            return self.findWindow(title, dialog, size)
        return self.waitUntil(found, f"a window titled {title!r}", timeout)

    def waitGone(self, window, timeout=PATIENCE):
        self.waitUntil(lambda: window not in [w for w, _ in self.windows()],
                       f"window {window} to close", timeout)

    def mainWindow(self):
        if self._main is None or not self.x.display.isViewable(self._main):
            self._main = self.waitWindow("Velmira", dialog=False)
        return self._main

    def clientOrigin(self):
        x, y, width, height = self.x.display.geometry(self.mainWindow())
        # The menu bar takes the height above the fixed client area.
        return (x, y + height - CLIENT_SIZE[1])

    # --- input ---

    def xdotool(self, *args):
        try:
            subprocess.run(["xdotool", *map(str, args)], check=True, env=self.x.env,
                           stdout=subprocess.DEVNULL, timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            self.fail(f"xdotool {' '.join(map(str, args))} did not finish")

    def focus(self, window):
        self.xdotool("windowfocus", "--sync", window)

    def key(self, *keys, window=None):
        """Types the keys into the window (the main window by default), focused first as a
        player's click would."""
        self.focus(window or self.mainWindow())
        self.xdotool("key", "--delay", 30, *keys)

    def typeText(self, text, window):
        self.focus(window)
        self.xdotool("type", "--delay", 30, text)

    def click(self, point, button=1):
        self.xdotool("mousemove", "--sync", point[0], point[1], "click", button, "mousemove", 0, 0)

    def slotPoint(self, peg, slot):
        ox, oy = self.clientOrigin()
        return (ox + PEG_LEFT[peg] + PANEL_SIZE[0] // 2,
                oy + PANEL_TOP + PANEL_SIZE[1] - SLOT_HEIGHT * slot + SLOT_HEIGHT // 2)

    def drag(self, start, end, button=1, escape=False, holding=None):
        """Presses at start, moves past the drag threshold and on to end, and releases there;
        with escape, Escape is pressed on the way; holding() runs while the button is down.
        The pointer then leaves the window, so no tooltip covers the board."""
        steps = ["mousemove", "--sync", start[0], start[1], "mousedown", button,
                 "mousemove", start[0] + 12, start[1] - 12]
        if holding:
            self.xdotool(*steps)
            holding()
            steps = []
        if escape:
            steps += ["key", "Escape"]
        steps += ["mousemove", end[0], end[1], "mouseup", button, "mousemove", 0, 0]
        self.xdotool(*steps)

    # --- the board ---

    def board(self):
        ox, oy = self.clientOrigin()
        picture = self.x.display.capture(ox, oy + PANEL_TOP, CLIENT_SIZE[0], PANEL_SIZE[1])
        pegs = []
        for left in PEG_LEFT:
            background = picture.pixel(left + 4, 4)
            slots = []
            for slot in range(1, 10):
                y = PANEL_SIZE[1] - SLOT_HEIGHT * slot + SLOT_HEIGHT // 2
                differs = [colourDistance(picture.pixel(left + x, y), background) > 60
                           for x in range(PANEL_SIZE[0])]
                first = next((x for x in range(2, POLE_LEFT - 2) if differs[x]), None)
                if first is None:
                    slots.append(0)
                    continue
                last = next((x for x in range(PANEL_SIZE[0] - 3, first, -1) if differs[x]), first)
                width = last - first + 1
                index = round((250 - width) / 24) + 1
                slots.append(index if 1 <= index <= 9 and abs(width - discWidth(index)) <= 6 else -1)
            while slots and slots[-1] == 0:
                slots.pop()
            pegs.append(slots)
        return Board(pegs)

    def waitBoard(self, expected, timeout=PATIENCE):
        seen = []

        def matches():
            seen[:] = [self.board()]
            return seen[0] == expected
        try:
            waitFor(matches, timeout, f"the board {expected}")
        except TimeoutError:
            self.fail(f"the board shows {seen[0]}, expected {expected}")

    def enterResult(self, name):
        """Goes the whole way from the completion dialog: OK, Yes to the question, the name,
        OK, and the results window closed with Escape."""
        self.key("Return", window=self.waitWindow("", dialog=True, size=(281, 184)))
        self.key("Return", window=self.waitWindow("Confirm", dialog=True))
        entry = self.waitWindow("", dialog=True, size=(209, 103))
        self.typeText(name, entry)
        self.key("Return", window=entry)
        results = self.waitWindow("Eredmények", dialog=True)
        self.key("Escape", window=results)
        self.waitGone(results)

    def pixel(self, clientPoint):
        ox, oy = self.clientOrigin()
        return self.x.display.capture(ox + clientPoint[0], oy + clientPoint[1], 1, 1).pixel(0, 0)

    def moveDisc(self, source, target, board, check=True):
        """Drags the top disc of source onto the first free slot of target and, with check,
        waits until the board shows the move; returns the new board."""
        self.drag(self.slotPoint(source, board.height(source)),
                  self.slotPoint(target, board.height(target) + 1))
        expected = board.after(source, target)
        if check:
            self.waitBoard(expected)
        return expected

    def solve(self, count, target, board=None):
        """Carries the centre tower of count discs to target, move by move; returns the board.
        The completion dialog that the last move opens covers the board, so that move is left
        for the caller to see by the dialog."""
        board = board or Board.tower(count)
        moves = towerMoves(count, CENTRE, target, 3 - CENTRE - target)
        for i, (source, destination) in enumerate(moves):
            board = self.moveDisc(source, destination, board, check=i + 1 < len(moves))
        return board


class XSession:
    """The display that a test class shares: its Xvfb, a connection and the environment that
    points programs at it."""

    def __init__(self, logDir):
        self.server = XServer(os.path.join(logDir, "xvfb.log"))
        self.display = XDisplay(self.server.display)
        # The letters of Hungarian names, which the server's default keyboard lacks.
        self.display.addKeys("áéíóöőúüű")
        self.env = dict(os.environ, DISPLAY=self.server.display)
        self.env.pop("XAUTHORITY", None)

    def close(self):
        self.display.close()
        self.server.stop()


class GameTestCase(unittest.TestCase):
    """Each test gets a fresh folder: play/ (the pack and help file, the program's current
    directory), tmp/ (its TMPDIR) and home/ (its HOME)."""

    @classmethod
    def setUpClass(cls):
        cls._classDir = tempfile.TemporaryDirectory(prefix="velmira-e2e-")
        cls.x = XSession(cls._classDir.name)

    @classmethod
    def tearDownClass(cls):
        cls.x.close()
        cls._classDir.cleanup()

    def setUp(self):
        self.newFolder()

    def newFolder(self, play=b"play", tmp=b"tmp"):
        """A fresh test folder; the test's paths point into it from now on. The play folder's
        and the temporary folder's names are bytes, which need not be UTF-8."""
        self._dir = tempfile.TemporaryDirectory(prefix="velmira-e2e-")
        self.addCleanup(self._dir.cleanup)
        root = self._dir.name
        self.play, self.tmp, self.home = (os.path.join(root, os.fsdecode(n)) for n in (play, tmp, b"home"))
        for folder in (self.play, self.tmp, self.home):
            os.mkdir(folder)
        for name in ("trvres.idx", "trvres.pak", "tarvohelp.hlp"):
            shutil.copy(os.path.join(PLAY_DIR, name), self.play)

    def path(self, name):
        return os.path.join(self.play, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def gameEnv(self):
        runtime = os.path.join(self._dir.name, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = dict(self.x.env, QT_QPA_PLATFORM="xcb", TMPDIR=self.tmp, HOME=self.home,
                   XDG_RUNTIME_DIR=runtime, SDL_AUDIODRIVER="dummy", LC_ALL="C.UTF-8")
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                     "QT_STYLE_OVERRIDE", "DESKTOP_STARTUP_ID"):
            env.pop(name, None)
        return env

    def launch(self, argv=None, cwd=None, env=None):
        game = Game(self.x, cwd or self.play, env or self.gameEnv(), argv or [PROGRAM])
        self.addCleanup(self._endGame, game)
        return game

    def _endGame(self, game):
        # A test that meant the program to end has checked that it did.
        game.kill()

    def startGame(self, **settings):
        """Writes trv.ini from settings (none: no file, so the defaults) and starts the game,
        returning it once its main window shows the first game's tower."""
        if settings:
            self.write("trv.ini", settingsText(**settings))
        game = self.launch()
        game.waitBoard(Board.tower(settings.get("difficulty", 3) + 4))
        return game

    def quit(self, game):
        """F10, and the program ends normally."""
        game.key("F10")
        self.assertEqual(game.waitExit(), 0)

    def extractionDirs(self):
        return [n for n in os.listdir(self.tmp) if n.startswith("velmira-")]
