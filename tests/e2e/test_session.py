# test_session.py: the game on a real desktop: the end of the session by a signal, a second
# copy in the same folder, a killed run, and saves through links, onto protected files and
# into a folder where no new file may be created.
import os
import shlex
import shutil
import signal
import stat
import subprocess

import harness
from harness import LEFT, Board, Game, GameTestCase, resultRecord, settingsText

PANEL_POINT = (10, 60)
YELLOW = (255, 255, 0)
RECORDS = [
    resultRecord("Kovács Ödön", "0:01:02", 31, "Nagyon Könnyű"),
    resultRecord("Tőkés Éva", "0:03:40", 70, "Könnyű"),
]
BEFORE = settingsText(sound="off", bg="clGray", difficulty=1)
AFTER = settingsText(sound="off", bg="clYellow", difficulty=1)
NOBODY = 65534


class ForeignProcess:
    """A process the test did not start (its parent is the session manager), known by its number:
    what Game needs of a Popen."""

    def __init__(self, pid):
        self.pid, self.returncode = pid, None

    def poll(self):
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                ended = f.read().rsplit(") ", 1)[1].startswith("Z")
        except (FileNotFoundError, ProcessLookupError):  # gone before, or while, its entry was read
            ended = True
        if ended and self.returncode is None:
            self.returncode = 0  # its parent takes the true code
        return self.returncode

    def wait(self, timeout=harness.PATIENCE):
        harness.waitFor(lambda: self.poll() is not None, timeout, f"process {self.pid} to end")
        return self.returncode

    def kill(self):
        if self.poll() is None:
            os.kill(self.pid, signal.SIGKILL)


class ForeignGame(Game):
    """The game as the session manager started it; its output goes to the manager's log."""

    def __init__(self, x, pid, log):
        self.x, self.log, self._main = x, log, None
        self.process = ForeignProcess(pid)

    def kill(self):
        self.process.kill()


class SessionTest(GameTestCase):
    def startPrepared(self):
        """Starts the game on the files the test wrote, whose difficulty is 1."""
        game = self.launch()
        game.waitBoard(harness.Board.tower(5))
        return game

    def changeSettingsAndResults(self, game, closeResults=True):
        """Yellow background, and the first of the two records deleted in the results window,
        which stays open unless closeResults."""
        game.key("alt+h", "Down", "Down", "Down", "Return")
        game.waitUntil(lambda: game.pixel(PANEL_POINT) == YELLOW, "the yellow background")
        game.key("F5")
        window = game.waitWindow("Eredmények", dialog=True)
        # The deletion is seen in the window before anything else is sent: a signal right after
        # the key could otherwise overtake it.
        picture = lambda: self.x.display.capture(*self.x.display.geometry(window)).rgb
        shown = [picture()]
        game.waitUntil(lambda: shown.append(picture()) or shown[-1] == shown[-2], "the results window drawn")
        game.key("Delete", window=window)
        game.waitUntil(lambda: picture() != shown[-1], "the deleted record gone from the results window")
        if closeResults:
            game.key("Escape", window=window)
            game.waitGone(window)

    def closeAnswering(self, game, boxes):
        """The close box, then OK to each of the error boxes that the save shows."""
        self.x.display.requestClose(game.mainWindow())
        for _ in range(boxes):
            game.key("Return", window=game.waitWindow("Velmira", dialog=True))
        self.assertEqual(game.waitExit(), 0)

    def leftovers(self, folder):
        return [n for n in os.listdir(folder) if n.startswith((".trv.ini.", ".eredm.dat."))]

    def test_endSignalSavesLikeTheCloseBox(self):
        cases = [
            ("SIGTERM", signal.SIGTERM, None),
            ("SIGHUP", signal.SIGHUP, None),
            ("SIGINT", signal.SIGINT, None),
            ("SIGTERM, results window open", signal.SIGTERM, "results"),
            ("SIGTERM, error box open", signal.SIGTERM, "box"),
        ]
        for label, number, opened in cases:
            with self.subTest(label):
                self.newFolder()
                self.write("eredm.dat", b"".join(RECORDS))
                if opened == "box":
                    os.mkdir(self.path("dat.txt"))  # the demonstration cannot write its script
                game = self.startGame(sound="off", bg="clGray", difficulty=1)
                self.changeSettingsAndResults(game, closeResults=opened != "results")
                if opened == "box":
                    game.key("F3")
                    game.waitWindow("Velmira", dialog=True)
                game.process.send_signal(number)
                self.assertEqual(game.waitExit(), 0)
                self.assertEqual(self.read("trv.ini"), AFTER)
                self.assertEqual(self.read("eredm.dat"), RECORDS[1])
                self.assertEqual(self.extractionDirs(), [])

    def test_endSignalWithAFailingSaveShowsNoBox(self):
        """The save fails at a session end: each failure on standard error in Hungarian, the old
        files whole, and the process ends at once with code 1 (no box waits for a click)."""

        def protectedSettings():
            os.chmod(self.path("trv.ini"), 0o444)
            return RECORDS[1], ["A fájl írásvédett: trv.ini"]

        def fullDisk():
            # The play folder on a small file system of its own, filled after the start.
            if os.geteuid() != 0:
                self.skipTest("needs root to mount a small file system")
            saved = {n: self.read(n) for n in os.listdir(self.play)}
            shutil.rmtree(self.play)
            os.mkdir(self.play)
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", self.play], check=True)
            self.addCleanup(subprocess.run, ["umount", "-l", self.play], check=False)
            for name, data in saved.items():
                self.write(name, data)
            return b"".join(RECORDS), ["trv.ini", "eredm.dat", "nincs elég hely a lemezen"]

        def fill():
            with open(self.path("filler"), "wb", buffering=0) as f:
                for size in (4096, 1):
                    try:
                        while True:
                            f.write(b"x" * size)
                    except OSError:
                        pass

        for label, prepare in [("protected trv.ini", protectedSettings), ("full disk", fullDisk)]:
            with self.subTest(label):
                self.newFolder()
                self.write("trv.ini", BEFORE)
                self.write("eredm.dat", b"".join(RECORDS))
                results, told = prepare()
                game = self.startPrepared()
                if label == "full disk":
                    fill()
                self.changeSettingsAndResults(game)
                game.process.send_signal(signal.SIGTERM)
                # A box the exit opened would wait for ever, nobody answering it: waitExit fails.
                self.assertEqual(game.waitExit(), 1)
                self.assertEqual(self.read("trv.ini"), BEFORE)
                self.assertEqual(self.read("eredm.dat"), results)
                self.assertEqual(self.leftovers(self.play), [])
                game.log.flush()
                with open(game.log.name, "rb") as f:
                    output = f.read().decode("utf-8", "replace")
                for text in told:
                    self.assertIn(text, output)

    def startManager(self, *arguments):
        """xsm with the test's home; its output, and that of the games it starts, in xsm.log."""
        log = open(os.path.join(self.home, "..", "xsm.log"), "ab")
        manager = subprocess.Popen(["xsm", *arguments], cwd=self.home, env=dict(self.gameEnv(), HOME=self.home),
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)

        def endManager():
            if manager.poll() is None:
                manager.kill()
                manager.wait()
            log.close()
        self.addCleanup(endManager)
        return manager, log

    def gameOf(self, log, what):
        """The game that xsm started, once it shows a window (its main window or a box)."""
        d = self.x.display
        window = harness.waitFor(lambda: next((w for w in d.topLevels() if d.title(w) == "Velmira" and d.pid(w)),
                                              None), harness.PATIENCE, what)
        game = ForeignGame(self.x, d.pid(window), log)
        self.addCleanup(game.kill)
        return game

    def savedClients(self):
        """The clients of xsm's saved session "Default", each a dict of property name to its
        values, or None while there is no saved session."""
        try:
            with open(os.path.join(self.home, ".XSM-Default"), "rb") as f:
                lines = f.read().decode("utf-8", "surrogateescape").split("\n")
        except FileNotFoundError:
            return None
        # The version, xsm's id and the count; then each client: its id, its host, and its
        # properties (a name, a type, the values indented by a tab), a blank line after it.
        clients, at = [], 3
        try:
            for _ in range(int(lines[2])):
                properties, at = {}, at + 2
                while lines[at]:
                    name, at = lines[at], at + 2
                    properties[name] = []
                    while lines[at].startswith("\t"):
                        properties[name].append(lines[at][1:])
                        at += 1
                clients.append(properties)
                at += 1
        except (IndexError, ValueError):
            return None  # xsm is still writing it
        return clients

    def waitSaved(self, game):
        """The clients of xsm's saved session, once it is there."""
        return game.waitUntil(lambda: (lambda c: c is not None and [c])(self.savedClients()),
                              "xsm's saved session")[0]

    def startUnderManager(self):
        """A first xsm that starts the game in its play folder on a grey background and
        difficulty 1; the background then turned yellow. Returns xsm and the game."""
        if not shutil.which("xsm") or not shutil.which("iceauth"):
            self.skipTest("needs xsm (x11-session-utils) and iceauth (x11-xserver-utils)")
        self.write("trv.ini", settingsText(sound="off", bg="clGray", difficulty=1))
        with open(os.path.join(self.home, ".xsmstartup"), "wb") as f:
            f.write(b"env -C " + os.fsencode(shlex.quote(self.play)) + b" "
                    + os.fsencode(shlex.quote(harness.PROGRAM)) + b"\n")
        manager, log = self.startManager()
        game = self.gameOf(log, "the game started by xsm")
        game.waitBoard(Board.tower(5))
        game.key("alt+h", "Down", "Down", "Down", "Return")
        game.waitUntil(lambda: game.pixel(PANEL_POINT) == YELLOW, "the yellow background")
        return manager, game

    def endSession(self, manager, game):
        """xsm's shutdown (its answer to SIGTERM): the clients save and quit, then xsm ends."""
        manager.send_signal(signal.SIGTERM)
        game.waitUntil(lambda: not game.running(), "the game to end with the session")
        try:
            manager.wait(harness.PATIENCE)
        except subprocess.TimeoutExpired:
            game.fail("xsm did not end after its shutdown")

    def test_sessionManagerRestoresTheGameInItsPlayFolder(self):
        """A real session manager (xsm) starts the game in its play folder; the settings are
        changed, the session checkpointed and ended; a new xsm restores the session itself
        (chdir to the saved CurrentDirectory, execvp of the saved Program and RestartCommand):
        the game is back in its play folder, on the files saved there, with no message."""
        manager, first = self.startUnderManager()
        first.key("ctrl+F2")  # the difficulty of six discs, from the next game on

        manager.send_signal(signal.SIGUSR1)  # xsm's checkpoint
        clients = self.waitSaved(first)
        self.assertEqual(self.read("trv.ini"), settingsText(sound="off", bg="clYellow", difficulty=2))
        self.assertEqual(len(clients), 1, clients)
        self.endSession(manager, first)

        manager, log = self.startManager("-session", "Default")
        restored = self.gameOf(log, "the game restored by xsm")
        self.assertEqual(os.readlink(f"/proc/{restored.process.pid}/cwd"), self.play)
        restored.waitBoard(Board.tower(6))
        restored.waitUntil(lambda: restored.pixel(PANEL_POINT) == YELLOW, "the stored background")
        self.assertIsNone(restored.findWindow("Velmira", dialog=True), "a message box")
        self.assertEqual(os.listdir(self.home).count("trv.ini"), 0)
        self.endSession(manager, restored)
        self.assertEqual(self.read("trv.ini"), settingsText(sound="off", bg="clYellow", difficulty=2))
        # What xsm kept: the folder, the program, and Qt's session arguments, once.
        saved = clients[0]
        self.assertEqual((saved.get("CurrentDirectory"), saved.get("Program")), ([self.play], [harness.PROGRAM]))
        self.assertEqual(saved["RestartCommand"][:2], [harness.PROGRAM, "-session"], saved["RestartCommand"])
        self.assertEqual(len(saved["RestartCommand"]), 3, saved["RestartCommand"])

    def test_playFolderBeyondAsciiIsNeverRestored(self):
        """Qt hands a restart command's words to the session manager cut to their length in
        UTF-16 units: a play folder beyond ASCII cannot be restored exactly, so at every request
        the game asks not to be restarted, and xsm's saved session holds no game."""
        self.newFolder(play="játék".encode())
        manager, game = self.startUnderManager()
        manager.send_signal(signal.SIGUSR1)
        self.assertEqual(self.waitSaved(game), [])
        self.assertEqual(self.read("trv.ini"), settingsText(sound="off", bg="clYellow", difficulty=1))
        game.key("alt+h", "Down", "Return")  # white, saved by the shutdown's request
        self.endSession(manager, game)
        self.assertEqual(self.savedClients(), [])
        self.assertEqual(self.read("trv.ini"), settingsText(sound="off", bg="clWhite", difficulty=1))

    def test_oneCopyPerFolder(self):
        self.write("eredm.dat", b"".join(RECORDS))
        first = self.startGame(sound="off", bg="clGray", difficulty=1)
        before = {n: self.read(n) for n in os.listdir(self.play) if os.path.isfile(self.path(n))}
        second = self.launch()
        box = second.waitWindow("Velmira", dialog=True)
        self.assertIsNone(second.findWindow("Velmira", dialog=False), "no second main window")
        second.key("Return", window=box)
        self.assertEqual(second.waitExit(), 1)
        self.assertEqual({n: self.read(n) for n in os.listdir(self.play)}, before)
        # The first copy's results survive its own end.
        self.changeSettingsAndResults(first)
        self.quit(first)
        self.assertEqual(self.read("eredm.dat"), RECORDS[1])
        self.assertEqual(self.read("trv.ini"), AFTER)

        # A killed copy leaves no lock, and its save temporaries go at the next start.
        killed = self.startPrepared()
        killed.process.kill()
        killed.waitExit()
        stale = [".trv.ini.a1B2c3", ".eredm.dat.ZZ9zz9"]
        foreign = [".trv.ini.toolong7", ".eredm.dat.bak"]
        for name in stale + foreign:
            self.write(name, b"x")
        game = self.startGame(sound="off", bg="clYellow", difficulty=1)
        self.assertEqual(sorted(self.leftovers(self.play)), sorted(foreign))
        self.quit(game)
        self.assertEqual(self.read("eredm.dat"), RECORDS[1])

    def test_saveCases(self):
        """Each case: the folder prepared, the settings and the first record changed, the close
        box with the error boxes it brings, then every file byte for byte."""

        def protectedResults():
            self.write("trv.ini", BEFORE)
            self.write("eredm.dat", RECORDS[0])
            os.chmod(self.path("eredm.dat"), 0o444)
            return 1, {"trv.ini": AFTER, "eredm.dat": RECORDS[0]}

        def linkedFiles():
            store = os.path.join(self.play, "store")
            os.mkdir(store)
            with open(os.path.join(store, "settings"), "wb") as f:
                f.write(BEFORE)
            with open(os.path.join(store, "results"), "wb") as f:
                f.write(b"".join(RECORDS))
            os.symlink("store/settings", self.path("trv.ini"))
            os.symlink(os.path.join(store, "results"), self.path("eredm.dat"))
            return 0, {"store/settings": AFTER, "store/results": RECORDS[1]}

        cases = [("protected eredm.dat emptied", protectedResults),
                 ("trv.ini and eredm.dat are links", linkedFiles)]
        for label, prepare in cases:
            with self.subTest(label):
                self.newFolder()
                boxes, expected = prepare()
                game = self.startPrepared()
                self.changeSettingsAndResults(game)
                self.closeAnswering(game, boxes)
                for name, content in expected.items():
                    self.assertEqual(self.read(name), content, name)
                for name in ("trv.ini", "eredm.dat"):
                    if label.endswith("links"):
                        self.assertTrue(os.path.islink(self.path(name)), name)
                self.assertEqual(self.leftovers(self.play), [])
                if os.path.isdir(self.path("store")):
                    self.assertEqual(self.leftovers(self.path("store")), [])

    def test_folderWithoutCreatePermission(self):
        """As an ordinary user, since root may create files in any folder: the files may be
        written, the folder may not take new ones; the saves rewrite the files in place."""
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to run the game as an ordinary user")
        self.write("trv.ini", BEFORE)
        self.write("eredm.dat", b"".join(RECORDS))
        root = os.path.dirname(self.play)
        os.chmod(root, 0o755)
        for folder, _, files in os.walk(root):
            os.chown(folder, NOBODY, NOBODY)
            for name in files:
                os.chown(os.path.join(folder, name), NOBODY, NOBODY)
        env = self.gameEnv()
        os.chown(env["XDG_RUNTIME_DIR"], NOBODY, NOBODY)
        os.chmod(self.play, 0o555)
        self.addCleanup(os.chmod, self.play, 0o755)
        game = self.launch(argv=["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                                 harness.PROGRAM], env=env)
        game.waitBoard(harness.Board.tower(5))
        self.changeSettingsAndResults(game)
        self.closeAnswering(game, 0)
        self.assertEqual(self.read("trv.ini"), AFTER)
        self.assertEqual(self.read("eredm.dat"), RECORDS[1])
        self.assertEqual(stat.S_IMODE(os.stat(self.path("eredm.dat")).st_mode), 0o644)

    def test_protectedSettingsDoNotCostANewResult(self):
        self.write("trv.ini", BEFORE)
        os.chmod(self.path("trv.ini"), 0o444)
        game = self.startPrepared()
        game.solve(5, LEFT)
        game.enterResult("Szabó Kata")
        # F10: the settings are refused, the results are saved, and the game goes on.
        game.key("F10")
        game.key("Return", window=game.waitWindow("Velmira", dialog=True))
        game.waitUntil(lambda: os.path.exists(self.path("eredm.dat")), "the results file")
        self.assertTrue(game.running())
        self.closeAnswering(game, 1)
        self.assertEqual(self.read("trv.ini"), BEFORE)
        saved = self.read("eredm.dat")
        self.assertEqual(len(saved), 75)
        self.assertEqual(saved[:30], "Szabó Kata".encode("cp1250").ljust(30))
        self.assertEqual(saved[45:60], b"31".ljust(15))


if __name__ == "__main__":
    harness.main()
