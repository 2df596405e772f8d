# test_session.py: the game on a real desktop: the end of the session by a signal, a second
# copy in the same folder, a killed run, and saves through links, onto protected files and
# into a folder where no new file may be created.
import os
import shutil
import signal
import stat
import subprocess
import time

import harness
from harness import LEFT, Board, GameTestCase, resultRecord, settingsText

PANEL_POINT = (10, 60)
YELLOW = (255, 255, 0)
RECORDS = [
    resultRecord("Kovács Ödön", "0:01:02", 31, "Nagyon Könnyű"),
    resultRecord("Tőkés Éva", "0:03:40", 70, "Könnyű"),
]
BEFORE = settingsText(sound="off", bg="clGray", difficulty=1)
AFTER = settingsText(sound="off", bg="clYellow", difficulty=1)
NOBODY = 65534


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
        game.key("Delete", window=window)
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
                sent = time.monotonic()
                self.assertEqual(game.waitExit(), 1)
                # A liveness bound: the exit waited on no box.
                self.assertLess(time.monotonic() - sent, 2.0)
                self.assertEqual(self.read("trv.ini"), BEFORE)
                self.assertEqual(self.read("eredm.dat"), results)
                self.assertEqual(self.leftovers(self.play), [])
                game.log.flush()
                with open(game.log.name, "rb") as f:
                    output = f.read().decode("utf-8", "replace")
                for text in told:
                    self.assertIn(text, output)

    def sessionFile(self):
        """The restart command of the one client in xsm's saved session, or None."""
        try:
            with open(os.path.join(self.home, ".XSM-Default"), encoding="utf-8") as f:
                lines = f.read().split("\n")
        except FileNotFoundError:
            return None
        if "RestartCommand" not in lines:
            return None
        values = lines[lines.index("RestartCommand") + 2:]
        command = [v[1:] for v in values[:next((i for i, v in enumerate(values) if not v.startswith("\t")),
                                               len(values))]]
        return command if "RestartStyleHint" in lines else None

    def test_restoredSessionStartsInThePlayFolder(self):
        """A real session manager (xsm) starts the game in the play folder, saves the session on
        SIGUSR1; the restart command it keeps, run from the session manager's own folder as a
        restored session does, starts the game on the files of its play folder."""
        if not shutil.which("xsm") or not shutil.which("iceauth"):
            self.skipTest("needs xsm (x11-session-utils) and iceauth (x11-xserver-utils)")
        self.write("trv.ini", settingsText(sound="off", bg="clYellow", difficulty=1))
        with open(os.path.join(self.home, ".xsmstartup"), "w") as f:
            f.write(f"env -C {self.play} {harness.PROGRAM}\n")
        env = dict(self.gameEnv(), HOME=self.home)
        log = open(os.path.join(self.home, "..", "xsm.log"), "wb")
        manager = subprocess.Popen(["xsm"], cwd=self.home, env=env, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT)

        def endManager():
            manager.kill()
            manager.wait()
            log.close()
        self.addCleanup(endManager)
        d = self.x.display
        first = harness.waitFor(lambda: next((w for w in d.topLevels() if d.title(w) == "Velmira"
                                              and "_NET_WM_WINDOW_TYPE_DIALOG" not in d.windowTypes(w)), None),
                                harness.PATIENCE, "the game started by xsm")
        pid = d.pid(first)
        manager.send_signal(signal.SIGUSR1)
        command = harness.waitFor(self.sessionFile, harness.PATIENCE, "xsm's saved session")
        os.kill(pid, signal.SIGTERM)
        harness.waitFor(lambda: not os.path.exists(f"/proc/{pid}")
                        or open(f"/proc/{pid}/stat").read().split(") ")[1][0] == "Z",
                        harness.PATIENCE, "the first game to end")

        restored = self.launch(argv=command, cwd=self.home)
        restored.waitBoard(Board.tower(5))
        restored.waitUntil(lambda: restored.pixel(PANEL_POINT) == YELLOW, "the stored background")
        self.quit(restored)
        self.assertEqual(os.listdir(self.home).count("trv.ini"), 0)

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
