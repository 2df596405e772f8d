# test_results.py: the results window on a real display: deleting by key and by button, the
# file that follows the table, and a full table refusing a new result.
import os

import harness
from harness import LEFT, GameTestCase, resultRecord, settingsText

RECORDS = [
    resultRecord("Kovács Ödön", "0:01:02", 31, "Nagyon Könnyű"),
    resultRecord("Tőkés Éva", "0:03:40", 70, "Könnyű"),
    resultRecord("Szűcs Ágnes", "0:09:15", 130, "Közepes"),
]
GRID_HEADER, GRID_ROW = 24, 24
DELETE_BUTTON = (283 + 37, 176 + 13)


class ResultsTest(GameTestCase):
    def openResults(self, game):
        game.key("F5")
        return game.waitWindow("Eredmények", dialog=True)

    def test_deletingByKeyAndByButton(self):
        self.write("eredm.dat", b"".join(RECORDS))
        game = self.startGame(sound="off", difficulty=1)
        window = self.openResults(game)
        x, y, _, _ = self.x.display.geometry(window)
        # The current cell starts on the first record.
        game.key("Delete", window=window)
        # Two records are left; the blank row below them stands for the last one.
        game.click((x + 100, y + GRID_HEADER + 2 * GRID_ROW + GRID_ROW // 2))
        game.click((x + DELETE_BUTTON[0], y + DELETE_BUTTON[1]))
        game.key("Escape", window=window)
        game.waitGone(window)
        self.quit(game)
        self.assertEqual(self.read("eredm.dat"), RECORDS[1])

        # Deleting the only record leaves no file at all.
        game = self.startGame(sound="off", difficulty=1)
        window = self.openResults(game)
        game.key("Delete", "Escape", window=window)
        game.waitGone(window)
        self.quit(game)
        self.assertFalse(os.path.exists(self.path("eredm.dat")))

    def test_fullTableRefusesANewResultAndKeepsTheFile(self):
        full = b"".join(RECORDS[i % 3] for i in range(200))
        self.write("eredm.dat", full)
        game = self.startGame(sound="off", bg="clWhite", difficulty=1)
        game.solve(5, LEFT)
        game.key("Return", window=game.waitWindow("", dialog=True, size=(281, 184)))
        game.key("Return", window=game.waitWindow("Confirm", dialog=True))
        entry = game.waitWindow("", dialog=True, size=(209, 103))
        game.typeText("Lakatos Bence", entry)
        game.key("Return", window=entry)
        refusal = game.waitWindow("Velmira", dialog=True)
        game.key("Return", window=refusal)
        results = game.waitWindow("Eredmények", dialog=True)
        game.key("Escape", window=results)
        game.waitGone(results)
        self.quit(game)
        self.assertEqual(self.read("eredm.dat"), full)
        self.assertEqual(self.read("trv.ini"), settingsText(sound="off", bg="clWhite", difficulty=1))


if __name__ == "__main__":
    harness.main()
