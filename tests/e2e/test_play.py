# test_play.py: playing with the real pointer: legal and refused drags, a won game through to
# the results file, and play with sound.
import os
import re

import harness
from harness import CENTRE, LEFT, RIGHT, Board, GameTestCase, resultRecord, settingsText


class PlayTest(GameTestCase):
    def test_wonGameIsEnteredInTheResultsFile(self):
        game = self.startGame(sound="off", bg="clYellow", difficulty=1)
        board = Board.tower(5)
        board = game.moveDisc(CENTRE, RIGHT, board)
        board = game.moveDisc(CENTRE, LEFT, board)
        # A new game lays the tower out again and counts its moves from zero.
        game.key("F2")
        board = Board.tower(5)
        game.waitBoard(board)

        # Drags the rules refuse; the legal move after each one shows that nothing moved.
        top, free = game.slotPoint(CENTRE, 5), game.slotPoint(LEFT, 1)
        header = (top[0], game.clientOrigin()[1] + 20)
        refused = [
            (game.slotPoint(CENTRE, 1), free, {}),  # not the top disc
            (top, game.slotPoint(CENTRE, 6), {}),  # onto its own peg
            (top, header, {}),  # outside every peg
            (top, free, {"escape": True}),
            (top, free, {"button": 3}),
        ]
        game.focus(game.mainWindow())
        for start, end, options in refused:
            game.drag(start, end, **options)
        moves = harness.towerMoves(5, CENTRE, RIGHT, LEFT)
        board = game.moveDisc(*moves[0], board)
        # The centre's top disc is larger than the one now on the right peg.
        game.drag(game.slotPoint(CENTRE, 4), game.slotPoint(RIGHT, 2))
        for source, target in moves[1:-1]:
            board = game.moveDisc(source, target, board)
        # The completion dialog that this move opens is its check.
        game.moveDisc(*moves[-1], board, check=False)

        # Longer than the 30 characters the entry takes; the letters are Windows-1250's.
        name = "Árvíztűrő Tükörfúrógép és Ödön Ősz"
        game.enterResult(name)
        self.quit(game)
        record = self.read("eredm.dat")
        self.assertEqual(len(record), 75)
        self.assertEqual(record[:30], name[:30].encode("cp1250"))
        self.assertRegex(record[30:45], re.compile(rb"^\d:\d\d:\d\d {8}$"))
        self.assertEqual(record[45:60], b"31".ljust(15))
        self.assertEqual(record[60:], "Nagyon Könnyű".encode("cp1250").ljust(15))

    def test_declinedEntryLeavesTheTableAndTheGameIsNotReportedAgain(self):
        earlier = resultRecord("Kovács Ödön", "0:01:02", 63, "Könnyű")
        self.write("eredm.dat", earlier)
        game = self.startGame(sound="off", bg="clWhite", difficulty=1)
        board = game.solve(5, LEFT)
        game.key("Return", window=game.waitWindow("", dialog=True, size=(281, 184)))
        question = game.waitWindow("Confirm", dialog=True)
        game.key("Escape", window=question)
        game.waitGone(question)
        # The tower leaves the left peg and returns: the finished game reports nothing more, so
        # no modal window holds up the moves or the quit.
        board = game.moveDisc(LEFT, RIGHT, board)
        board = game.moveDisc(RIGHT, LEFT, board)
        self.assertEqual(board, Board.tower(5, LEFT))
        self.quit(game)
        self.assertEqual(self.read("eredm.dat"), earlier)

    def test_soundEffectsLeaveNoMemberFilesBehind(self):
        game = self.startGame(sound="on", bg="clGray", difficulty=1)
        board = Board.tower(5)
        for source, target in harness.towerMoves(5, CENTRE, LEFT, RIGHT)[:3]:
            board = game.moveDisc(source, target, board)
        # Each sound plays to its end before the next event is handled: once the white
        # background shows, the last sound is over and its member file must be gone.
        game.key("alt+h", "Down", "Return")
        game.waitUntil(lambda: game.pixel((10, 60)) == (255, 255, 255), "the white background")
        self.assertEqual(os.listdir(os.path.join(self.tmp, self.extractionDirs()[0])), [])
        self.quit(game)
        self.assertEqual(self.extractionDirs(), [])
        self.assertEqual(self.read("trv.ini"), settingsText(sound="on", bg="clWhite", difficulty=1))


if __name__ == "__main__":
    harness.main()
