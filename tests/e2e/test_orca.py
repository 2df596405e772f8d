# test_orca.py: what a blind player hears: Debian's screen reader Orca, headless (a private X
# display, session bus, accessibility bus and speech server), plays a game by keys, and what Orca
# said, from its own record, is checked at every step. Runs under `dbus-run-session` with Debian's
# Python.
import os
import pty
import re
import shlex
import shutil
import signal
import subprocess
import threading
import tty

import harness
from harness import ARTIFACTS, CENTRE, LEFT, PATIENCE, GameTestCase, towerMoves

ORCA = shutil.which("orca")
SPEECH_SERVER = shutil.which("speech-dispatcher")
MUTTER = shutil.which("mutter")
# The desktop's window manager: GNOME's (the default), or openbox, where Qt's boxes have been
# seen to leave the focus elsewhere than on their button. VELMIRA_ORCA_WM=openbox chooses it.
WINDOW_MANAGERS = {"mutter": [MUTTER, "--x11", "--sm-disable"],
                   "openbox": [shutil.which("openbox"), "--sm-disable"]}
WINDOW_MANAGER = os.environ.get("VELMIRA_ORCA_WM", "mutter")
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
ESPEAK_MODULE = "/usr/lib/speech-dispatcher-modules/sd_espeak-ng"
KEYS = ("1", "2", "3")
PEGS = ("bal rúd", "középső rúd", "jobb rúd")
# Orca's record: one entry a line, stamped; a longer text goes on in lines indented by 18 spaces.
ENTRY = re.compile(r"^\d\d:\d\d:\d\d\.\d+ - ")
INDENT = " " * 18
# What it speaks: the text, then the voice. The echo of a key or of a character has a space
# before the voice, and is left out here. Reading on (say-all) hands each sentence to the
# speech server as the one before has been heard.
SPOKEN = re.compile(r"^SPEECH OUTPUT: '(.*)'(?: voice=\w+)?( ?)(?:\{.*\}|\[.*\])?$", re.S)
READ_ON = re.compile(r"^DEFAULT SAY ALL: \[.*?\] '(.*)' \(\d+-\d+, current: \d+\)$", re.S)
TIME = r"\d+:\d\d:\d\d"
# Orca's words come in a second or two; these bounds only keep a hung session from holding the
# run, and stand far beyond what a machine whose every core is busy takes.
WORDS_GUARD = 120.0
START_GUARD = 300.0
KEY_SENTENCE = ("az 1, 2 és 3 billentyű a bal, a középső és a jobb rúd: az első felveszi a felső "
                "korongot, a második leteszi; a 0 ezt újra elmondja.")


def missingReader():
    missing = [name for name, path in (("orca", ORCA), ("speech-dispatcher", SPEECH_SERVER),
                                       ("speech-dispatcher-espeak-ng", ESPEAK_MODULE),
                                       (WINDOW_MANAGER, WINDOW_MANAGERS.get(WINDOW_MANAGER, [None])[0]),
                                       ("at-spi2-core", BUS_LAUNCHER),
                                       ("xprop", shutil.which("xprop")), ("gdbus", shutil.which("gdbus")))
               if not path or not os.access(path, os.X_OK)]
    # Never the desktop's own bus: Orca would take over the player's real session.
    if not os.environ.get("VELMIRA_PRIVATE_BUS") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        missing.append("a session bus of its own (dbus-run-session)")
    return missing


def privateProcessSpace():
    """The command that runs a reader's session in a process space of its own, where Orca sees
    no other Orca (at its start it refuses to run beside another of the same user's, and
    --replace would kill every one) and no process it cannot look into: Orca lists the
    desktop's applications with their command lines, by the process ids the accessibility bus
    gives, which must therefore be ids of the same space. Empty where the system allows no
    user namespace."""
    probe = ["unshare", "--map-current-user", "--pid", "--mount-proc", "--kill-child", "true"]
    try:
        ok = subprocess.run(probe, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, timeout=PATIENCE).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        ok = False
    return probe[:-1] if ok else []


# The words of the board, as the game says them: a disc by its size from the smallest, a peg by
# its stack, its top disc and the level of that disc.
def article(n):
    return "az" if n in (1, 5) else "a"


def discWords(size):
    return "a legkisebb" if size == 1 else f"{article(size)} {size}. legkisebb"


def pegWords(stack, taken=False, move=None):
    if not stack:
        return "nincs rajta korong"
    words = f"{len(stack)} korong, legfelül {discWords(stack[-1])}, {article(len(stack))} {len(stack)}. szinten"
    if taken:
        words += ", felvéve"
    if move:
        words += f", {move}. lépés"
    return words


class ReaderSession:
    """What a blind player's desktop runs beside the game, in one process space (see
    privateProcessSpace): GNOME's window manager mutter, the accessibility bus, a
    speech-dispatcher with espeak-ng into a null sound device (through the default PulseAudio
    output its module wedged headless), and Orca once those are up. Orca's debug record goes
    to a terminal, where Python flushes every line (into a file it is block-buffered, and what
    it said last stays unwritten); a thread keeps the terminal drained into the record file
    and the list of what Orca said. The session ends by KILL (speech-dispatcher ignores TERM)."""

    def __init__(self, folder, env):
        self.folder = folder
        config = os.path.join(folder, "speechd")
        os.makedirs(os.path.join(config, "modules"))
        with open(os.path.join(config, "speechd.conf"), "w") as f:
            f.write('AudioOutputMethod "alsa"\n'
                    'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                    'DefaultModule espeak-ng\nDefaultLanguage "hu"\nLogLevel 3\n')
        open(os.path.join(config, "modules", "espeak-ng.conf"), "w").close()
        with open(os.path.join(env["HOME"], ".asoundrc"), "w") as f:
            f.write("pcm.!default { type null }\nctl.!default { type null }\n")
        self.socket = os.path.join(env["XDG_RUNTIME_DIR"], "speechd.sock")
        env = dict(env, SPEECHD_ADDRESS="unix_socket:" + self.socket, GSETTINGS_BACKEND="memory")
        prefs = os.path.join(folder, "orca")
        os.makedirs(prefs)
        # The record keeps what Orca says and does, not its dump of every object an event
        # names: a player's Orca writes no record at all, and those dumps ask the game a score
        # of questions per event, which on a loaded machine doubles the time to the words.
        with open(os.path.join(prefs, "orca-customizations.py"), "w") as f:
            f.write("import re\nfrom orca import debug\ndebug.eventDebugFilter = re.compile('(?!)')\n")

        self.record = os.path.join(folder, "orca-record.txt")
        self._lock = threading.Lock()
        self._said = []
        self._master, self._slave = pty.openpty()
        tty.setraw(self._slave)  # no CR added to the lines
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

        def run(argv, log):
            return " ".join(map(shlex.quote, argv)) + " >" + shlex.quote(os.path.join(folder, log)) + " 2>&1"
        self.orcaLog = os.path.join(folder, "orca.log")
        script = "\n".join([
            run(WINDOW_MANAGERS[WINDOW_MANAGER], "wm.log") + " &",
            # The session's own accessibility bus: one the session bus started on demand would
            # run outside this process space.
            run([BUS_LAUNCHER, "--launch-immediately"], "at-spi-bus-launcher.log") + " &",
            run([SPEECH_SERVER, "--run-single", "--timeout", "0", "--config-dir", config,
                 "--socket-path", self.socket, "--pid-file", os.path.join(folder, "speechd.pid"),
                 "--log-dir", folder], "speech-dispatcher.log") + " &",
            # Orca comes to a desktop whose window manager, bus and speech are there, or it
            # would start a bus and a speech server of its own.
            "until [ -S %s ] && xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' && "
            "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
            "--method org.freedesktop.DBus.NameHasOwner org.a11y.Bus | grep -q true; "
            "do sleep 0.05; done" % shlex.quote(self.socket),
            run([ORCA, "--debug-file", os.ttyname(self._slave), "--user-prefs", prefs], "orca.log"),
        ])
        self.process = subprocess.Popen(privateProcessSpace() + ["sh", "-c", script], env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)

    def _read(self):
        pending, entry = b"", None
        with open(self.record, "wb") as record:
            while True:
                try:
                    chunk = os.read(self._master, 1 << 16)
                except OSError:
                    chunk = b""
                if not chunk:
                    break
                record.write(chunk)
                record.flush()
                *lines, pending = (pending + chunk).split(b"\n")
                for raw in lines:
                    line = raw.decode("utf-8", "replace")
                    stamp = ENTRY.match(line)
                    if stamp:
                        entry = line[stamp.end():]
                    elif entry is not None and line.startswith(INDENT):
                        entry += "\n" + line[len(INDENT):]
                    else:
                        entry = None
                    spoken = entry and SPOKEN.match(entry)
                    readOn = entry and READ_ON.match(entry)
                    if spoken or readOn:
                        if readOn or not spoken.group(2):
                            with self._lock:
                                self._said.append((spoken or readOn).group(1))
                        entry = None

    def said(self, since=0):
        with self._lock:
            return self._said[since:]

    def mark(self):
        with self._lock:
            return len(self._said)

    def running(self):
        return self.process.poll() is None

    def output(self):
        """The end of what the session's programs wrote, such as why Orca did not start."""
        tails = []
        for name in ("orca.log", "wm.log", "speech-dispatcher.log", "at-spi-bus-launcher.log"):
            try:
                with open(os.path.join(self.folder, name), "rb") as f:
                    text = f.read()[-600:].decode("utf-8", "replace").strip()
            except OSError:
                continue
            if text:
                tails.append(f"{name}: {text}")
        return "\n".join(tails)

    def stop(self):
        # The process space ends with its first process; without one, the group.
        if self.running():
            os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait()
        os.close(self._slave)
        self._reader.join(PATIENCE)
        os.close(self._master)


class OrcaTest(GameTestCase):
    """One reader's session for the class: its start is the longest step."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            folder = os.path.join(cls._classDir.name, "reader")
            home, runtime = os.path.join(folder, "home"), os.path.join(folder, "runtime")
            for path in (home, runtime):
                os.makedirs(path, mode=0o700)
            # A bus the session bus would start on demand has a folder of its own all the same.
            harness.privateAccessibilityBus(os.path.join(cls._classDir.name, "accessibility"))
            env = dict(cls.x.env, HOME=home, XDG_RUNTIME_DIR=runtime,
                       XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"), LC_ALL="C.UTF-8", LANGUAGE="hu")
            cls.orca = ReaderSession(folder, env)
        except BaseException:
            super().tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.orca.stop()
        kept = os.path.join(ARTIFACTS, f"orca-record-{os.getpid()}.txt")
        shutil.copy(cls.orca.record, kept)
        print(f"Orca's record: {kept}")
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        # Orca hears keys and events only from its first word on.
        if not OrcaTest.started:
            self.hear(["A képernyőolvasó bekapcsolva."], 0, guard=START_GUARD)
            OrcaTest.started = True

    started = False

    def hear(self, expected, since, game=None, maybeFirst=(), guard=WORDS_GUARD, besides=None):
        """Waits until Orca has said the last of the expected utterances (texts, or patterns
        where re.Pattern, of the text without its closing full stop) after mark since; then what
        it said from there must be those, in that order, each once, after maybeFirst or nothing.
        What matches the pattern besides (a running demonstration's moves) may come between.
        Returns what it said."""
        def matches(want, text):
            # Orca ends a phrase with a full stop or not, as its parts fall.
            text = text.removesuffix(".")
            return want.fullmatch(text) if isinstance(want, re.Pattern) else want.removesuffix(".") == text

        def saidSince():
            return [text for text in self.orca.said(since) if not (besides and matches(besides, text))]

        def heard():
            if not self.orca.running():
                raise AssertionError(f"Orca ended ({self.orca.process.returncode}): {self.orca.output()}; "
                                     f"it said {self.orca.said(since)}")
            return any(matches(expected[-1], text) for text in saidSince())
        try:
            harness.waitFor(heard, guard, f"Orca to say {expected[-1]!r}")
        except TimeoutError as error:
            message = f"{error}; it said {saidSince()}"
            if game:
                game.fail(message)
            raise AssertionError(message)
        said = saidSince()
        said = said[:next(i for i, text in enumerate(said) if matches(expected[-1], text)) + 1]
        self.assertTrue(any(len(said) == len(before) + len(expected)
                            and all(map(matches, list(before) + list(expected), said))
                            for before in ([], maybeFirst)),
                        f"Orca said {said}, expected {expected}")
        return said

    def say(self, game, keys, expected, window=None, besides=None):
        mark = self.orca.mark()
        game.key(*keys, window=window)
        return self.hear(expected, mark, game, besides=besides)

    def backOnTheBoard(self, game, expected):
        """The window manager gives the focus back to the main window when a window on it
        closes; the test makes sure of it, as a player's click would."""
        mark = self.orca.mark()
        game.focus(game.mainWindow())
        self.hear(expected, mark, game, maybeFirst=["Velmira keret."])

    def reviewHeader(self, game):
        """Orca's flat review from the top: the menu bar, then the header's two lines."""
        self.say(game, ["Insert+KP_Home"], ["Játék Bemutató Eredmények Háttérszín Hang Súgó"])
        clock = self.say(game, ["KP_Page_Up"], [re.compile(f"Idő: {TIME}")])[0]
        counter = self.say(game, ["KP_Page_Up"], [re.compile(r"Lépés: \d+ legkevesebb: 31")])[0]
        return clock.removesuffix(".").split(": ")[1], counter.removesuffix(".")

    def test_aGameByEar(self):
        # The key sentence on the board's first focus, and on the key 0 only.
        game = self.startOnTheBoard()
        self.assertIn("Mutter", self.x.display.title(self.windowManager()) or "", "the window manager")
        firstClock, _ = self.reviewHeader(game)
        self.say(game, ["F2"], ["értesítés új játék, 5 korong, legkevesebb 31 lépés."])
        self.say(game, ["ctrl+F1"], ["értesítés 1 Nagyon könnyű fokozat: a következő játékban 5 korong, "
                                     "legkevesebb 31 lépés."])
        self.say(game, ["2"], [f"{PEGS[CENTRE]}.", pegWords([5, 4, 3, 2, 1], taken=True) + "."])
        self.say(game, ["Escape"], ["játéktábla."])
        self.say(game, ["0"], ["értesítés " + KEY_SENTENCE])

        # The whole game: each peg says its stack, and the landing peg the move's number. After
        # the first moves the two keys of a move go together, as a player's who knows the game:
        # Orca then may or may not come to the taking peg before the focus has left it, but
        # says the landing peg, unless it had the focus before the move (Orca says a focus only
        # when it changes), where the keys go one by one.
        stacks = [[], [5, 4, 3, 2, 1], []]
        moves = towerMoves(5, CENTRE, LEFT, 2)
        landed = None
        for number, (source, target) in enumerate(moves, 1):
            taking = [f"{PEGS[source]}.", pegWords(stacks[source], taken=True) + "."]
            stacks[target].append(stacks[source].pop())
            landing = [f"{PEGS[target]}.", pegWords(stacks[target], move=number) + "."]
            if number <= 3 or target == landed or number == len(moves):
                self.say(game, [KEYS[source]], taking)
                if number < len(moves):
                    self.say(game, [KEYS[target]], landing)
            else:
                mark = self.orca.mark()
                game.key(KEYS[source], KEYS[target])
                self.hear(landing, mark, game, maybeFirst=[f"{PEGS[source]}.", re.compile(".*")])
            landed = target
            if number == 12:
                # The clock read afresh: it has gone on since the first look.
                clock, counter = self.reviewHeader(game)
                self.assertGreater(clock.zfill(8), firstClock.zfill(8))
                self.assertEqual(counter, "Lépés: 12 legkevesebb: 31")

        # The win: the dialog's name and text, then its button; the landing peg may be said
        # before it, if Orca comes to the focus before the dialog.
        mark = self.orca.mark()
        game.key(KEYS[moves[-1][1]])
        dialog = game.waitWindow("", dialog=True, size=(281, 184))
        win = [re.compile(f"Gratulálok! párbeszédablak Végeredmény: idő: {TIME}, lépések száma: 31"), "OK gomb."]
        self.hear(win, mark, game, maybeFirst=landing)
        self.say(game, ["Return"], ["értesítés Confirm.", "Be szeretné írni magát az eredménytáblába ?",
                                    "Yes gomb."], window=dialog)
        self.say(game, ["Return"], ["párbeszédablak.", "Kérem írja be a nevét. (max 30 karakter) szerkesztőmező."],
                 window=game.waitWindow("Confirm", dialog=True))
        entry = game.waitWindow("", dialog=True, size=(209, 103))
        game.typeText("Ilona", entry)
        self.say(game, ["Return"], ["Eredmények párbeszédablak.", "Bezár gomb."], window=entry)
        results = game.waitWindow("Eredmények", dialog=True)
        # The table entered: its size, then the current row, the new record; below it the
        # blank row, named for what it is for.
        self.say(game, ["shift+Tab"], ["Táblázat 2 sorral 4 oszloppal", re.compile(
            f"értesítés 1[.] eredmény: Név: Ilona, Idő: {TIME}, Lépésszám: 31, Fokozat: Nagyon Könnyű")],
            window=results, besides="Eredmények párbeszédablak")
        self.say(game, ["Down"], ["üres sor", "ide kerül a következő eredmény"], window=results)
        game.key("Escape", window=results)
        game.waitGone(results)
        self.backOnTheBoard(game, [f"{PEGS[LEFT]}.", pegWords(stacks[LEFT], move=31) + "."])

        # The help: a text with a caret, read line by line and on to the end.
        self.say(game, ["F1"], ["Velmira – Játékszabály írásvédett szerkesztőmező.", "Velmira – Játékszabály "])
        viewer = game.waitWindow("Velmira – Játékszabály")
        self.say(game, ["Down"], ["A játék célja"], window=viewer)
        mark = self.orca.mark()
        game.key("KP_Add", window=viewer)
        self.hear(["A játék célja", re.compile("A játék kezdetén .* keskenyebbek[.] ?"),
                   re.compile("A feladat: .* rúdra"), "Egyszerre csak egy korong mozgatható."], mark, game)
        game.key("Escape", window=viewer)
        game.waitGone(viewer)
        self.backOnTheBoard(game, [f"{PEGS[LEFT]}.", pegWords(stacks[LEFT], move=31) + "."])

        # The about box reads all its texts.
        self.say(game, ["F12"], [re.compile("About párbeszédablak Velmira 1[.]0, Logikai Játék Három rúd, 5–9 korong[.] "
                                            "Készítették: a Velmira fejlesztői Qt 6, libjpeg, SDL2"), "OK gomb."])
        about = game.waitWindow("About", dialog=True)
        game.key("Return", window=about)
        game.waitGone(about)
        self.quit(game)

    def windowManager(self):
        d = self.x.display
        check = d.longs(d.root, "_NET_SUPPORTING_WM_CHECK")
        return check[0] if check else 0

    def startOnTheBoard(self, **settings):
        mark = self.orca.mark()
        # What the main window shows is left to the window tests: mutter's compositing on Xvfb
        # may show it late. The board's words below say that the game is there.
        self.write("trv.ini", harness.settingsText(sound="off", difficulty=1, **settings))
        game = self.launch()
        game.focus(game.mainWindow())
        # The window manager may have given the main window the focus before the test did.
        self.hear(["játéktábla.", KEY_SENTENCE], mark, game, maybeFirst=["Velmira keret."])
        return game

    def test_cSoundKeys(self):
        game = self.startOnTheBoard()
        self.say(game, ["F6"], ["értesítés hang be"])
        self.say(game, ["F7"], ["értesítés hang ki"])
        self.quit(game)

    def test_dDemonstration(self):
        """At speed 5 the moves are said; a key it refuses says why; a menu opened during it
        stays open, and the stop is said."""
        game = self.startOnTheBoard(speed=900)
        move = re.compile("értesítés \\d+[.] lépés, (balról|középről|jobbról) (balra|középre|jobbra)")
        # A move's words that are still waiting when the next move comes give way to it.
        self.say(game, ["F3"], ["értesítés bemutató: 5 korong, 5. sebesség", move])
        self.say(game, ["F2"], ["értesítés a bemutató alatt nem lehet"], besides=move)
        # The menu opened by a click on its title while the moves are said: two moves later it
        # is still open.
        d = self.x.display
        x, y, width, height = d.geometry(game.mainWindow())
        game.click((x + 75, y + (height - harness.CLIENT_SIZE[1]) // 2))
        menu = lambda: [w for w in d.topLevels() if d.isOverrideRedirect(w) and d.pid(w) == game.process.pid]
        game.waitUntil(menu, "the Bemutató menu to open")
        for _ in range(2):
            mark = self.orca.mark()
            self.hear([move], mark, game, besides=re.compile("Bemutató( menü)?"))
        self.assertTrue(menu(), "the menu closed by itself during the demonstration")
        game.xdotool("key", "Escape")
        self.say(game, ["F4"], ["értesítés bemutató leállítva"], besides=move)
        self.quit(game)

    def test_eFastDemonstration(self):
        """At speed 1 only the start and the end are said, whatever the moves ask of Orca."""
        game = self.startOnTheBoard(speed=200)
        self.say(game, ["shift+F1"], ["értesítés bemutató: 1. sebesség"])
        self.say(game, ["F3"], ["értesítés bemutató: 5 korong, 1. sebesség", "értesítés bemutató vége"])
        self.quit(game)

    def test_bStopBoxAtStart(self):
        """A box that stops the start: its message once, and the focus on its OK button."""
        self.write("trv.ini", b"[TARVO]\r\n")
        mark = self.orca.mark()
        game = self.launch()
        box = game.waitWindow("Velmira", dialog=True)
        # The window manager gives it the focus, on a loaded machine at times before the box
        # has its name, which Orca says as a nameless frame first.
        self.hear(["értesítés Velmira.", "Az ini fájl tartalma hibás!\nKérem törölje le a \"trv.ini\" fájlt !",
                   "OK gomb."], mark, game, maybeFirst=["keret."])
        game.key("Return", window=box)
        self.assertEqual(game.waitExit(), 1)
        said = self.orca.said(mark)
        self.assertEqual(len([text for text in said if "hibás" in text]), 1, f"the message read once: {said}")


if __name__ == "__main__":
    harness.main(missingReader)
