# test_startup.py: start-up and shutdown on a real display: the first start, stored settings,
# missing or damaged files, and the window manager's close request.
import os

import harness
from harness import Board, GameTestCase, resultRecord, settingsText

GREY = (128, 128, 128)
PANEL_POINT = (10, 60)   # a peg panel's background, in the main window's client area
HEADER_POINT = (10, 10)  # the header's background
BASE_POINT = (395, 406)  # the middle of the wooden base under the pegs


class StartupTest(GameTestCase):
    def test_firstStartWritesAndPlaysTheDefaults(self):
        game = self.launch()
        game.waitBoard(Board.tower(7))
        # The settings file is written with the defaults at once.
        self.assertEqual(self.read("trv.ini"), settingsText())
        self.assertEqual(game.pixel(PANEL_POINT), GREY)
        self.assertEqual(game.pixel(HEADER_POINT), GREY)
        red, green, blue = game.pixel(BASE_POINT)
        self.assertTrue(red > green > blue, f"the wooden base is brown, not {(red, green, blue)}")

        d, main = self.x.display, game.mainWindow()
        x, y, width, height = d.geometry(main)
        self.assertEqual(width, harness.CLIENT_SIZE[0])
        self.assertGreater(height, harness.CLIENT_SIZE[1])
        self.assertEqual(d.sizeLimits(main), ((width, height), (width, height)), "fixed size")
        self.assertLessEqual(abs(x - (self.x.server.width - width) // 2), 1, "centred")
        self.assertLessEqual(abs(y - (self.x.server.height - height) // 2), 1, "centred")
        self.assertEqual(d.wmClass(main), ("velmira", "velmira"))
        icons = d.iconSizes(main)
        self.assertTrue(icons and all(w == h >= 16 for w, h in icons), f"window icons {icons}")

        # The disc pictures were extracted into a private folder and deleted after loading.
        dirs = self.extractionDirs()
        self.assertEqual(len(dirs), 1)
        self.assertEqual(os.listdir(os.path.join(self.tmp, dirs[0])), [])

        game.key("F7")  # sound off, for the shutdown save to record
        self.quit(game)
        self.assertEqual(self.read("trv.ini"), settingsText(sound="off"))
        self.assertEqual(sorted(os.listdir(self.play)),
                         ["tarvohelp.hlp", "trv.ini", "trvres.idx", "trvres.pak"])
        self.assertEqual(self.extractionDirs(), [])

    def test_storedSettingsAreShownAndWrittenBackUnchanged(self):
        cases = [
            (dict(sound="off", bg="clYellow", discColours="off", difficulty=1, speed=1), 5, (255, 255, 0)),
            (dict(sound="on", bg="clAqua", discColours="on", difficulty=5, speed=1200), 9, (0, 255, 255)),
            (dict(sound="off", bg="clWhite", discColours="on", difficulty=2, speed=200), 6, (255, 255, 255)),
            (dict(sound="on", bg="clGreen", discColours="off", difficulty=4, speed=900), 8, (0, 128, 0)),
        ]
        for settings, discs, colour in cases:
            with self.subTest(**settings):
                self.write("trv.ini", settingsText(**settings))
                game = self.launch()
                game.waitBoard(Board.tower(discs))
                self.assertEqual(game.pixel(PANEL_POINT), colour)
                self.assertEqual(game.pixel(HEADER_POINT), colour)
                self.quit(game)
                self.assertEqual(self.read("trv.ini"), settingsText(**settings))

    def test_missingPackFileStopsBeforeAnythingIsWritten(self):
        # Each a stop during start-up: one box, exit code 1, nothing written. The missing
        # member is a disc picture of the first game.
        cases = {"index": ("trvres.idx",), "data": ("trvres.pak",), "both": ("trvres.idx", "trvres.pak"),
                 "member": ()}
        for case, names in cases.items():
            with self.subTest(missing=case):
                self.newFolder()
                for name in names:
                    os.remove(self.path(name))
                if not names:
                    index = self.read("trvres.idx")
                    records = [index[i:i + 20] for i in range(0, len(index), 20)]
                    self.write("trvres.idx", b"".join(r for r in records if not r.startswith(b"3.jpg\0")))
                    self.write("trv.ini", settingsText(sound="off"))
                before = {name: self.read(name) for name in os.listdir(self.play)}
                game = self.launch()
                box = game.waitWindow("Velmira", dialog=True)
                self.assertIsNone(game.findWindow("Velmira", dialog=False), "no main window")
                game.key("Return", window=box)
                self.assertEqual(game.waitExit(), 1)
                self.assertEqual({name: self.read(name) for name in os.listdir(self.play)}, before)
                self.assertEqual(self.extractionDirs(), [])

    def test_damagedSettingsStopTheStartAndAreLeftAsTheyWere(self):
        good = settingsText(sound="off", bg="clWhite", difficulty=2, speed=200)
        cases = {
            "empty": b"",
            "header in capitals": good.replace(b"[tarvo]", b"[TARVO]"),
            "line missing": good.replace(b"disk_color=off\r\n", b""),
            "unix line ends": good.replace(b"\r\n", b"\n"),
            "difficulty not a number": good.replace(b"game_difficulty=2", b"game_difficulty=two"),
        }
        results = resultRecord("Kovács Ödön", "0:01:02", 31, "Nagyon Könnyű")
        for label, text in cases.items():
            with self.subTest(label):
                self.write("trv.ini", text)
                self.write("eredm.dat", results)
                game = self.launch()
                box = game.waitWindow("Velmira", dialog=True)
                self.assertIsNone(game.findWindow("Velmira", dialog=False), "no main window")
                game.key("Return", window=box)
                self.assertEqual(game.waitExit(), 1)
                self.assertEqual(self.read("trv.ini"), text)
                self.assertEqual(self.read("eredm.dat"), results)
                self.assertFalse(os.path.exists(self.path("dat.txt")))
                self.assertEqual(self.extractionDirs(), [])

    def test_damagedResultsFileIsReportedAndNeverReplaced(self):
        # A trailing partial record: the file cannot be loaded whole.
        damaged = resultRecord("Kovács Ödön", "0:01:02", 31, "Nagyon Könnyű") + b"x"
        self.write("eredm.dat", damaged)
        self.write("trv.ini", settingsText(sound="off", bg="clYellow", difficulty=1))
        game = self.launch()
        box = game.waitWindow("Velmira", dialog=True)
        game.key("Return", window=box)
        game.waitBoard(Board.tower(5))
        # A result won in this run is shown but must not replace the file.
        game.solve(5, harness.LEFT)
        game.enterResult("Szabó Kata")
        self.quit(game)
        self.assertEqual(self.read("eredm.dat"), damaged)
        self.assertEqual(self.read("trv.ini"), settingsText(sound="off", bg="clYellow", difficulty=1))

    def test_closeRequestSavesLikeQuit(self):
        game = self.startGame(sound="off", bg="clGray", difficulty=1)
        # Háttérszín > Sárga, the fourth item, by the keyboard.
        game.key("alt+h", "Down", "Down", "Down", "Return")
        game.waitUntil(lambda: game.pixel(PANEL_POINT) == (255, 255, 0), "the yellow background")
        self.x.display.requestClose(game.mainWindow())
        self.assertEqual(game.waitExit(), 0)
        self.assertEqual(self.read("trv.ini"), settingsText(sound="off", bg="clYellow", difficulty=1))
        self.assertFalse(os.path.exists(self.path("eredm.dat")))
        self.assertEqual(self.extractionDirs(), [])


if __name__ == "__main__":
    harness.main()
