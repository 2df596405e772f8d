# test_display.py: the display goes away under a running game (its X server killed, its Wayland
# compositor ended): the game saves like the close box, removes its extraction folder and ends
# with a non-zero code and one Hungarian line, without waiting on the display.
import os
import shutil
import signal
import subprocess

import harness
from harness import LEFT, Board, Game, GameTestCase, XSession, resultRecord, settingsText

YELLOW = (255, 255, 0)
PANEL_POINT = (10, 60)
OLD_RECORD = resultRecord("Kovács Ödön", "0:01:02", 31, "Nagyon Könnyű")


class DisplayLossTest(GameTestCase):
    def launchOnOwnDisplay(self):
        """The game on an X server of its own, which the test may kill."""
        session = XSession(self._dir.name)
        env = dict(self.gameEnv(), DISPLAY=session.server.display)
        game = Game(session, self.play, env, [harness.PROGRAM])
        # After a kill the connection is dead: it is dropped, not closed (Xlib would end this
        # process on the broken connection).
        self.addCleanup(session.server.stop)
        self.addCleanup(game.kill)
        return session, game

    def startOnOwnDisplay(self):
        session, game = self.launchOnOwnDisplay()
        game.waitBoard(Board.tower(5))
        return session, game

    def lossReports(self, game):
        game.log.flush()
        with open(game.log.name, "rb") as f:
            output = f.read().decode("utf-8", "replace")
        return [l for l in output.splitlines() if "megszakadt a kapcsolat a képernyővel" in l]

    def test_killedXServerSavesAndRemovesTheFolder(self):
        self.write("trv.ini", settingsText(sound="off", bg="clGray", difficulty=1))
        self.write("eredm.dat", OLD_RECORD)
        session, game = self.startOnOwnDisplay()
        game.key("alt+h", "Down", "Down", "Down", "Return")
        game.waitUntil(lambda: game.pixel(PANEL_POINT) == YELLOW, "the yellow background")
        game.solve(5, LEFT)
        game.enterResult("Szabó Kata")
        self.assertTrue(self.extractionDirs(), "the game extracts into a folder of its own")

        session.server._process.kill()
        code = game.waitExit()
        self.assertNotEqual(code, 0)
        self.assertEqual(self.read("trv.ini"), settingsText(sound="off", bg="clYellow", difficulty=1))
        saved = self.read("eredm.dat")
        self.assertEqual(len(saved), 150)
        self.assertEqual(saved[:75], OLD_RECORD)
        self.assertEqual(saved[75:105], "Szabó Kata".encode("cp1250").ljust(30))
        self.assertEqual(self.extractionDirs(), [])
        lines = self.lossReports(game)
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("(X11)", lines[0])
        self.assertIn("mentve: trv.ini, eredm.dat", lines[0])

    def test_lostWhileAStartUpBoxShowsSavesNothing(self):
        """The display goes while start-up reports a bad trv.ini, in the stop's box or in the
        error box: the settings were applied only in part and the results never loaded, so
        nothing is saved; the extraction folder goes, standard error says so, exit code 1."""
        good = settingsText(sound="off", bg="clYellow", difficulty=2)
        cases = {
            "stop, a line of another key": good.replace(b"disk_color=", b"disc_colour="),
            "error box, a difficulty that is no number": good.replace(b"game_difficulty=2", b"game_difficulty=k\xe9t"),
        }
        for label, settings in cases.items():
            with self.subTest(label):
                self.newFolder()
                self.write("trv.ini", settings)
                self.write("eredm.dat", OLD_RECORD)
                session, game = self.launchOnOwnDisplay()
                game.waitWindow("Velmira", dialog=True)
                self.assertIsNone(game.findWindow("Velmira", dialog=False), "no main window yet")
                self.assertEqual(len(self.extractionDirs()), 1)

                session.server._process.kill()
                self.assertEqual(game.waitExit(), 1)
                self.assertEqual(self.read("trv.ini"), settings)
                self.assertEqual(self.read("eredm.dat"), OLD_RECORD)
                self.assertEqual(self.extractionDirs(), [])
                self.assertEqual(self.lossReports(game),
                                 ["Velmira: megszakadt a kapcsolat a képernyővel (X11); semmi sem lett mentve."])

    def test_endedWaylandCompositorSaves(self):
        """A headless weston as the desktop; the game saved when its empty results file is gone
        (an empty table's save removes the file)."""
        if shutil.which("weston") is None:
            self.skipTest("needs weston and Qt's Wayland plug-in (qt6-wayland)")
        runtime = os.path.join(self._dir.name, "wayland")
        os.mkdir(runtime, 0o700)
        log = open(os.path.join(self._dir.name, "weston.log"), "wb")
        compositor = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--socket=velmira-e2e", "--idle-time=0"],
            env=dict(os.environ, XDG_RUNTIME_DIR=runtime), stdin=subprocess.DEVNULL, stdout=log,
            stderr=subprocess.STDOUT)

        def endCompositor():
            if compositor.poll() is None:
                compositor.kill()
                compositor.wait()
            log.close()
        self.addCleanup(endCompositor)
        harness.waitFor(lambda: os.path.exists(os.path.join(runtime, "velmira-e2e")), harness.PATIENCE,
                        "the compositor's socket")
        self.write("trv.ini", settingsText(sound="off", bg="clAqua", difficulty=2))
        self.write("eredm.dat", b"")
        env = dict(self.gameEnv(), XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY="velmira-e2e",
                   QT_QPA_PLATFORM="wayland")
        env.pop("DISPLAY", None)
        game = Game(self.x, self.play, env, [harness.PROGRAM])
        self.addCleanup(game.kill)
        pid = game.process.pid

        def loaded():
            # The creation step has made the extraction folder, and the GUI thread waits in poll:
            # the event loop (or the window's first exchange with the compositor) is reached.
            with open(f"/proc/{pid}/wchan") as f:
                return self.extractionDirs() and "poll" in f.read()
        game.waitUntil(loaded, "the game to start on the compositor")

        compositor.send_signal(signal.SIGTERM)
        self.assertNotEqual(game.waitExit(), 0)
        self.assertFalse(os.path.exists(self.path("eredm.dat")), "the results were saved")
        self.assertEqual(self.read("trv.ini"), settingsText(sound="off", bg="clAqua", difficulty=2))
        self.assertEqual(self.extractionDirs(), [])
        self.assertEqual(self.lossReports(game),
                         ["Velmira: megszakadt a kapcsolat a képernyővel (Wayland); mentve: trv.ini, eredm.dat."])


if __name__ == "__main__":
    harness.main()
