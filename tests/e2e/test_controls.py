# test_controls.py: the real pointer and keyboard against the controls: a click followed at once
# by a press that drags, and the windows that have no caption, read from the X server.
import harness
from harness import CENTRE, LEFT, RIGHT, Board, GameTestCase, resultRecord

# The move counter and the least number of moves in the header, client coordinates.
COUNTER = (392, 24, 40, 16)


class ControlsTest(GameTestCase):
    def counter(self, game):
        ox, oy = game.clientOrigin()
        x, y, width, height = COUNTER
        return game.x.display.capture(ox + x, oy + y, width, height).rgb

    def test_secondPressOfADoubleClickDragsTheDisc(self):
        game = self.startGame(sound="off", difficulty=1)
        atStart = self.counter(game)
        # One ordinary move shows what the counter looks like at 1; a new game sets it back.
        game.moveDisc(CENTRE, RIGHT, Board.tower(5))
        game.waitUntil(lambda: self.counter(game) != atStart, "the counter to change")
        one = self.counter(game)
        game.key("F2")
        game.waitBoard(Board.tower(5))
        game.waitUntil(lambda: self.counter(game) == atStart, "the counter back at 0")

        top, free = game.slotPoint(CENTRE, 5), game.slotPoint(LEFT, 1)
        game.focus(game.mainWindow())
        # A click, and the second press a few milliseconds later, in one run of xdotool: well
        # inside the double-click interval (far less than 0.15 s).
        game.xdotool("mousemove", "--sync", top[0], top[1], "click", 1, "mousedown", 1,
                     "mousemove", top[0] + 12, top[1] - 12, "mousemove", free[0], free[1],
                     "mouseup", 1, "mousemove", 0, 0)
        game.waitBoard(Board.tower(5).after(CENTRE, LEFT))
        game.waitUntil(lambda: self.counter(game) == one, "the counter to read 1")
        self.quit(game)

    def test_completionDialogAndNameEntryHaveNoCaption(self):
        self.write("eredm.dat", resultRecord("Előző", "0:00:01", 31, "Nagyon Könnyű"))
        game = self.startGame(sound="off", difficulty=1)
        d = game.x.display
        game.solve(5, RIGHT)

        def names(window):
            return [d.property(window, p) for p in ("_NET_WM_NAME", "WM_NAME")]

        def assertNoCaption(window):
            for found in names(window):
                self.assertTrue(found is None or found[2] == b"", found)

        dialog = game.waitWindow("", dialog=True, size=(281, 184))
        assertNoCaption(dialog)
        # Escape does nothing here; the Enter after it still reaches the OK button.
        game.key("Escape", "Return", window=dialog)
        question = game.waitWindow("Confirm", dialog=True)
        game.key("Return", window=question)
        entry = game.waitWindow("", dialog=True, size=(209, 103))
        assertNoCaption(entry)
        game.key("Escape", window=entry)
        game.typeText("e", entry)
        game.key("Return", window=entry)
        results = game.waitWindow("Eredmények", dialog=True)
        self.assertEqual(d.title(game.mainWindow()), "Velmira")
        game.key("Escape", window=results)
        game.waitGone(results)
        self.quit(game)
        saved = self.read("eredm.dat")
        self.assertEqual(len(saved), 150)
        self.assertEqual(saved[75:105], b"e".ljust(30))


if __name__ == "__main__":
    harness.main()
