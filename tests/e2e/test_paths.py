# test_paths.py: the game in folders whose names are not UTF-8 (a play folder and a TMPDIR with
# a Latin-2 byte), and a settings file with a value far longer than any the game writes.
import os

import harness
from harness import LEFT, GameTestCase, resultRecord, settingsText

LATIN2_E = b"\xe9"  # "é" in Latin-2 and Windows-1250, a lone byte that is no UTF-8


class PathsTest(GameTestCase):
    def test_wonGameSavedInFoldersOfLatin2Names(self):
        self.newFolder(play=b"j\xe1t" + LATIN2_E + b"k", tmp=b"tmp" + LATIN2_E)
        self.assertIn(LATIN2_E, os.fsencode(self.play))
        # Sound on: the sounds go through the extraction folder in the odd TMPDIR too.
        game = self.startGame(sound="on", bg="clAqua", difficulty=1)
        self.assertEqual(len(self.extractionDirs()), 1)
        game.solve(5, LEFT)
        game.enterResult("Kovács")
        self.quit(game)
        self.assertEqual(self.read("trv.ini"), settingsText(sound="on", bg="clAqua", difficulty=1))
        saved = self.read("eredm.dat")
        self.assertEqual(len(saved), 75)
        self.assertEqual(saved[:30], resultRecord("Kovács", "", 0, "")[:30])
        self.assertEqual(saved[60:], resultRecord("", "", 0, "Nagyon Könnyű")[60:])
        self.assertEqual(self.extractionDirs(), [])

    def test_longSoundValueStartsAndIsWrittenBack(self):
        # Lines have no length limit: 5,000 letters are a value like any other (not "on": off).
        self.write("trv.ini", settingsText(sound="o" * 5000, bg="clYellow", difficulty=2, speed=900))
        game = self.launch()
        game.waitBoard(harness.Board.tower(6))
        self.quit(game)
        self.assertEqual(self.read("trv.ini"), settingsText(sound="off", bg="clYellow", difficulty=2, speed=900))


if __name__ == "__main__":
    harness.main()
