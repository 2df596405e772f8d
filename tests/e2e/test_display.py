# test_display.py: the display goes away under a running game (its X server killed): the game
# saves like the close box, removes its extraction folder and ends with a non-zero code and one
# Hungarian line, without waiting on the display.
import os

import harness
from harness import LEFT, Board, Game, GameTestCase, XSession, resultRecord, settingsText

YELLOW = (255, 255, 0)
PANEL_POINT = (10, 60)
OLD_RECORD = resultRecord("Kovács Ödön", "0:01:02", 31, "Nagyon Könnyű")


class DisplayLossTest(GameTestCase):
    def startOnOwnDisplay(self):
        """The game on an X server of its own, which the test may kill."""
        session = XSession(self._dir.name)
        env = dict(self.gameEnv(), DISPLAY=session.server.display)
        game = Game(session, self.play, env, [harness.PROGRAM])
        # After a kill the connection is dead: it is dropped, not closed (Xlib would end this
        # process on the broken connection).
        self.addCleanup(session.server.stop)
        self.addCleanup(game.kill)
        game.waitBoard(Board.tower(5))
        return session, game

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
        game.log.flush()
        with open(game.log.name, "rb") as f:
            output = f.read().decode("utf-8", "replace")
        lines = [l for l in output.splitlines() if "megszakadt a kapcsolat a képernyővel" in l]
        self.assertEqual(len(lines), 1, output)
        self.assertIn("(X11)", lines[0])
        self.assertIn("mentve: trv.ini, eredm.dat", lines[0])


if __name__ == "__main__":
    harness.main()
