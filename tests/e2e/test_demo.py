# test_demo.py: the demonstration on a real display: it solves the tower, locks the game's
# commands while it runs, and its script file goes when it ends.
import os
import unittest

import harness
from harness import CENTRE, LEFT, RIGHT, Board, GameTestCase, settingsText

SCRIPT = "dat.txt"


class DemoTest(GameTestCase):
    def test_demonstrationCarriesTheTowerAndRemovesItsScript(self):
        game = self.startGame(sound="on", bg="clYellow", difficulty=1, speed=1)
        game.moveDisc(CENTRE, LEFT, Board.tower(5))
        game.key("F3")
        # The demonstration starts from a fresh tower; either side peg may receive it.
        game.waitUntil(lambda: game.board() in (Board.tower(5, LEFT), Board.tower(5, RIGHT)),
                       "the tower on a side peg")
        game.waitUntil(lambda: not os.path.exists(self.path(SCRIPT)), "the script to be removed")
        # Finished: nothing to report, and the game's commands work again.
        game.key("F2")
        game.waitBoard(Board.tower(5))
        game.moveDisc(CENTRE, RIGHT, Board.tower(5))
        self.quit(game)
        self.assertEqual(self.read("trv.ini"), settingsText(sound="on", bg="clYellow", difficulty=1, speed=1))
        self.assertFalse(os.path.exists(self.path("eredm.dat")))

    def test_commandsAreLockedWhileTheDemonstrationRuns(self):
        game = self.startGame(sound="off", bg="clGray", difficulty=1, speed=1200)
        game.key("F3")
        game.waitUntil(lambda: os.path.exists(self.path(SCRIPT)), "the script")
        # Quit, a difficulty and a speed: all ignored. Stop then ends the demonstration; had
        # the quit gone through, the script would stay and the program would end.
        game.key("F10", "ctrl+F5", "shift+F1", "F4")
        game.waitUntil(lambda: not os.path.exists(self.path(SCRIPT)), "the script to be removed")
        self.assertTrue(game.running())
        self.quit(game)
        self.assertEqual(self.read("trv.ini"), settingsText(sound="off", bg="clGray", difficulty=1, speed=1200))

    def test_closingDuringTheDemonstrationSavesTheSettings(self):
        game = self.startGame(sound="off", bg="clAqua", difficulty=2, speed=900)
        game.key("F3")
        game.waitUntil(lambda: os.path.exists(self.path(SCRIPT)), "the script")
        self.x.display.requestClose(game.mainWindow())
        self.assertEqual(game.waitExit(), 0)
        self.assertEqual(self.read("trv.ini"), settingsText(sound="off", bg="clAqua", difficulty=2, speed=900))
        self.assertEqual(self.extractionDirs(), [])

    def test_closingDuringTheDemonstrationLeavesItsScript(self):
        # No stop runs at the close: the script stays until the next demonstration replaces it.
        game = self.startGame(sound="off", bg="clGray", difficulty=1, speed=1200)
        game.key("F3")
        game.waitUntil(lambda: os.path.exists(self.path(SCRIPT)), "the script")
        self.x.display.requestClose(game.mainWindow())
        self.assertEqual(game.waitExit(), 0)
        self.assertTrue(os.path.exists(self.path(SCRIPT)))


if __name__ == "__main__":
    harness.main()
