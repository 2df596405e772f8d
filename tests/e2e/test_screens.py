# test_screens.py: the game on a screen smaller than its window: at scale 2 on a 1280x1024
# screen the fixed window is wider than the screen, and its menu must stay reachable.
import os

import harness
from harness import GameTestCase
from xsession import XDisplay, XServer


class SmallScreenTest(GameTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # A display of this size, in place of the shared default one.
        cls.x.close()
        cls.x.server = XServer(os.path.join(cls._classDir.name, "xvfb-small.log"), 1280, 1024)
        cls.x.display = XDisplay(cls.x.server.display)
        cls.x.env = dict(cls.x.env, DISPLAY=cls.x.server.display)

    def test_windowWiderThanTheScreenKeepsItsMenuOnIt(self):
        self.write("trv.ini", harness.settingsText(sound="off", difficulty=1))
        game = self.launch(env=dict(self.gameEnv(), QT_SCALE_FACTOR="2"))
        d = game.x.display
        window = game.mainWindow()
        x, y, width, _ = game.waitUntil(lambda: d.geometry(window), "the main window's place")
        self.assertGreater(width, 1280)  # the case at hand: wider than the screen
        self.assertGreaterEqual(x, 0)
        self.assertGreaterEqual(y, 0)
        # "Játék" is the menu bar's first item: a click just inside the window's corner opens it.
        before = set(d.topLevels())
        game.click((x + 20, y + 12))
        game.waitUntil(lambda: [w for w in d.topLevels() if w not in before and d.isOverrideRedirect(w)
                                and d.pid(w) == game.process.pid], "the Játék menu to open")
        game.key("Escape", "Escape")


if __name__ == "__main__":
    harness.main()
