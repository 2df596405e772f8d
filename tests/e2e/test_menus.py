# test_menus.py: the menu commands through real keys: menu navigation and shortcuts, what
# each command shows, what the shutdown save keeps of it, and the help and about windows.
import os
import unittest

import harness
from harness import CENTRE, LEFT, Board, GameTestCase, settingsText

PANEL_POINT = (10, 60)
HEADER_POINT = (10, 10)
HELP_TITLE = "Velmira – Játékszabály"


class MenuTest(GameTestCase):
    def test_backgroundColoursFromTheMenu(self):
        game = self.startGame(sound="off", bg="clGray", difficulty=1)
        # Háttérszín opens on its first item; each colour is so many items further down.
        colours = [(1, (255, 255, 255)), (2, (0, 255, 255)), (3, (255, 255, 0)), (0, (128, 128, 128)),
                   (4, (0, 128, 0))]
        for downs, colour in colours:
            game.key("alt+h", *["Down"] * downs, "Return")
            game.waitUntil(lambda: game.pixel(PANEL_POINT) == colour == game.pixel(HEADER_POINT),
                           f"the background {colour}")
        self.quit(game)
        self.assertEqual(self.read("trv.ini"), settingsText(sound="off", bg="clGreen", difficulty=1))
        # The next run starts with it.
        game = self.launch()
        game.waitBoard(Board.tower(5))
        self.assertEqual(game.pixel(PANEL_POINT), (0, 128, 0))
        self.quit(game)

    def test_difficultyTakesEffectWithTheNextGame(self):
        game = self.startGame(sound="off", bg="clYellow", difficulty=3)
        game.key("ctrl+F1")
        # The game under way keeps its seven discs.
        game.moveDisc(CENTRE, LEFT, Board.tower(7))
        game.key("F2")
        game.waitBoard(Board.tower(5))
        for shortcut, discs in (("ctrl+F5", 9), ("ctrl+F2", 6), ("ctrl+F4", 8), ("ctrl+F3", 7)):
            game.key(shortcut, "F2")
            game.waitBoard(Board.tower(discs))
        # Játék > Új játék > Fokozat > 4 Nehéz, then Játék > Új játék > Indít.
        game.key("alt+j", "Right", "Right", "Down", "Down", "Down", "Return")
        game.key("alt+j", "Right", "Down", "Down", "Return")
        game.waitBoard(Board.tower(8))
        self.quit(game)
        self.assertEqual(self.read("trv.ini"), settingsText(sound="off", bg="clYellow", difficulty=4))
        # The next run starts with it.
        game = self.launch()
        game.waitBoard(Board.tower(8))
        self.quit(game)

    def test_colouredDiscsTakeEffectWithTheNextGame(self):
        game = self.startGame(sound="off", bg="clYellow", difficulty=2)
        origin = game.clientOrigin()
        x, y = origin[0] + harness.PEG_LEFT[CENTRE], origin[1] + harness.PANEL_TOP
        picture = lambda: self.x.display.capture(x, y, *harness.PANEL_SIZE).rgb
        wooden = picture()
        game.key("ctrl+b", "F2")
        game.waitUntil(lambda: picture() != wooden, "coloured discs")
        game.waitBoard(Board.tower(6))
        game.key("ctrl+k", "F2")
        game.waitUntil(lambda: picture() == wooden, "the wooden discs again")
        game.key("ctrl+b")
        self.quit(game)
        self.assertEqual(self.read("trv.ini"),
                         settingsText(sound="off", bg="clYellow", discColours="on", difficulty=2))

    def test_shortcutsAreSavedAtQuit(self):
        cases = [
            (("F7", "ctrl+b", "ctrl+F5", "shift+F6"),
             dict(sound="off", discColours="on", difficulty=5, speed=1200)),
            (("F6", "ctrl+k", "ctrl+F2", "shift+F2"),
             dict(sound="on", discColours="off", difficulty=2, speed=200)),
            (("ctrl+F1", "shift+F1"), dict(sound="off", discColours="on", difficulty=1, speed=1)),
            (("ctrl+F4", "shift+F4"), dict(sound="off", discColours="on", difficulty=4, speed=700)),
            (("shift+F5",), dict(sound="off", discColours="on", difficulty=3, speed=900)),
            (("shift+F3",), dict(sound="off", discColours="on", difficulty=3, speed=500)),
        ]
        for keys, expected in cases:
            with self.subTest(keys=keys):
                self.newFolder()
                game = self.startGame(sound="off", discColours="on", difficulty=3, speed=700)
                game.key(*keys)
                self.quit(game)
                self.assertEqual(self.read("trv.ini"), settingsText(**expected))

    def openHelpAside(self, game):
        """F1, and the viewer dragged aside below the board, as a player would."""
        game.key("F1")
        viewer = game.waitWindow(HELP_TITLE, dialog=False)
        main = self.x.display.geometry(game.mainWindow())
        game.xdotool("windowmove", "--sync", viewer, 0, main[1] + main[3] + 10)
        return viewer

    def test_helpOpensBesideTheGame(self):
        game = self.startGame(sound="off", bg="clYellow", difficulty=1)
        viewer = self.openHelpAside(game)
        # Not modal: the game goes on, and a second request raises the same viewer.
        game.focus(game.mainWindow())
        game.moveDisc(CENTRE, LEFT, Board.tower(5))
        game.key("F1")
        game.key("F2")
        game.waitBoard(Board.tower(5))
        self.assertEqual([w for w, t in game.windows() if t == HELP_TITLE], [viewer])
        self.quit(game)

    def test_dragStraightFromTheHelpViewer(self):
        game = self.startGame(sound="off", bg="clYellow", difficulty=1)
        viewer = self.openHelpAside(game)
        main = game.mainWindow()
        game.waitUntil(lambda: self.x.display.focusWindow() == viewer, "the viewer to take the focus")
        # The press activates the main window and begins the drag; the viewer's deactivation,
        # which a player's drag always outlasts, must not cancel it.
        game.drag(game.slotPoint(CENTRE, 5), game.slotPoint(LEFT, 1),
                  holding=lambda: game.waitUntil(lambda: self.x.display.focusWindow() == main,
                                                 "the main window to take the focus"))
        game.waitBoard(Board.tower(5).after(CENTRE, LEFT), timeout=10)
        self.quit(game)

    def test_helpWithoutItsFileSaysSo(self):
        os.remove(self.path("tarvohelp.hlp"))
        game = self.startGame(sound="off", difficulty=1)
        game.key("F1")
        game.waitWindow("Súgó", dialog=False)
        self.quit(game)

    def test_aboutBoxHoldsTheGameUntilClosed(self):
        game = self.startGame(sound="off", difficulty=1)
        game.key("F12")
        about = game.waitWindow("About", dialog=True)
        # The main window ignores its quit while the modal box is open; Enter closes the box.
        game.key("F10")
        game.key("Return", window=about)
        game.waitGone(about)
        game.moveDisc(CENTRE, LEFT, Board.tower(5))
        self.quit(game)


if __name__ == "__main__":
    harness.main()
