# test_looks.py: the game as it looks on a real display: no picture backdrop on any of the five
# peg colours, the same windows whether or not fonts-liberation 1.x stands beside Liberation 2,
# and the help viewer opening beside the board.
import glob
import os
import subprocess
import tempfile
import time

import harness
from harness import (CENTRE, CLIENT_SIZE, LEFT, PANEL_TOP, PEG_LEFT, POLE_LEFT, ARTIFACTS, Board,
                     GameTestCase, XSession, colourDistance, discWidth, resultRecord, settingsText)
from xsession import XDisplay, XServer

GREY = (128, 128, 128)
# JPEG gives a flat grey back within a few steps of each channel.
NEAR = 12
COLOURS = [("clGray", GREY), ("clWhite", (255, 255, 255)), ("clAqua", (0, 255, 255)),
           ("clYellow", (255, 255, 0)), ("clGreen", (0, 128, 0))]
POLE_TOP, POLE_SIZE = 24, (22, 321)
SLOT_SIZE = (265, 25)
PANEL_HEIGHT = 337

RECORDS = [
    resultRecord("Kovács Ödön", "0:01:02", 31, "Nagyon Könnyű"),
    resultRecord("Tőkés Éva", "0:03:40", 70, "Könnyű"),
]


def pieceBoxes(discs):
    """The client-area rectangles (x, y, width, height) of the three poles and of the tower of
    discs on the centre peg: where a picture's backdrop would show."""
    boxes = [(left + POLE_LEFT, PANEL_TOP + POLE_TOP) + POLE_SIZE for left in PEG_LEFT]
    for index in range(1, discs + 1):
        width = discWidth(index)
        boxes.append((PEG_LEFT[CENTRE] + (SLOT_SIZE[0] - width) // 2,
                      PANEL_TOP + PANEL_HEIGHT - SLOT_SIZE[1] * index, width, SLOT_SIZE[1]))
    return boxes


# Fetched once into the build tree and kept there: the other Liberation release many Debian
# desktops have beside fonts-liberation2.
FONTS_CACHE = os.path.join(os.environ.get("VELMIRA_BUILD_DIR", tempfile.gettempdir()), "e2e-fonts-liberation")


def otherLiberation(folder):
    """A fontconfig file for the machine's fonts plus fonts-liberation 1.x (unpacked here from its
    Debian package, not installed), as on a machine that has both packages."""
    os.makedirs(FONTS_CACHE, exist_ok=True)
    if not glob.glob(os.path.join(FONTS_CACHE, "fonts-liberation_*.deb")):
        fetched = subprocess.run(["apt-get", "download", "fonts-liberation"], cwd=FONTS_CACHE,
                                 capture_output=True, text=True)
        if fetched.returncode != 0:
            raise AssertionError("apt-get download fonts-liberation failed:\n" + fetched.stdout + fetched.stderr)
    package = glob.glob(os.path.join(FONTS_CACHE, "fonts-liberation_*.deb"))[0]
    subprocess.run(["dpkg-deb", "-x", package, os.path.join(folder, "root")], check=True)
    fonts = os.path.join(folder, "root", "usr", "share", "fonts", "truetype", "liberation")
    assert glob.glob(os.path.join(fonts, "LiberationSans-Bold.ttf")), package
    path = os.path.join(folder, "fonts.conf")
    with open(path, "w") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n'
                f"<fontconfig>\n  <dir>{fonts}</dir>\n  <cachedir>{folder}</cachedir>\n"
                "  <include>/etc/fonts/fonts.conf</include>\n</fontconfig>\n")
    return path


class BoardColoursTest(GameTestCase):
    def test_noBackdropOnAnyColour(self):
        for discColours in ("off", "on"):
            for name, colour in COLOURS:
                with self.subTest(colour=name, discColours=discColours):
                    self.newFolder()
                    game = self.startGame(sound="off", bg=name, discColours=discColours, difficulty=5)
                    ox, oy = game.clientOrigin()
                    picture = self.x.display.capture(ox, oy, *CLIENT_SIZE)
                    picture.savePng(os.path.join(
                        ARTIFACTS, f"velmira-looks-{name}-{discColours}.png"))
                    # The screen shows the colour asked for, so the search below means something.
                    self.assertEqual(picture.pixel(PEG_LEFT[LEFT] + 4, PANEL_TOP + 4), colour)
                    if colour != GREY:
                        grey = [(x, y) for bx, by, bw, bh in pieceBoxes(9)
                                for y in range(by, by + bh) for x in range(bx, bx + bw)
                                if colourDistance(picture.pixel(x, y), GREY) <= NEAR]
                        self.assertEqual(grey[:5], [], f"{len(grey)} backdrop pixels")
                    game.kill()


class FontsTest(GameTestCase):
    """The header, the name entry, the completion dialog and the results window drawn the same
    whether the machine has Liberation 2 alone or Liberation 1.x beside it: the game draws with 2."""

    def windowPictures(self, env, label):
        self.newFolder()
        self.write("eredm.dat", b"".join(RECORDS))
        self.write("trv.ini", settingsText(sound="off", difficulty=1))
        game = self.launch(env=env)
        game.waitBoard(Board.tower(5))
        pictures = {}
        # The header above the board, its clock ("Idő:" row, right of the label) masked.
        ox, oy = game.clientOrigin()
        header = self.x.display.capture(ox, oy, CLIENT_SIZE[0], PANEL_TOP)
        rgb = bytearray(header.rgb)
        for row in range(24):
            start = 3 * (row * CLIENT_SIZE[0] + 388)
            rgb[start:start + 3 * 100] = bytes(3 * 100)
        header.rgb = bytes(rgb)
        header.savePng(os.path.join(ARTIFACTS, f"velmira-fonts-header-{label}.png"))
        pictures["header"] = header.rgb

        def shoot(name, window, masked=()):
            # A window is mapped before it is painted: until then the board shows through it.
            # The picture counts once two looks a moment apart agree.
            def look():
                x, y, width, height = self.x.display.geometry(window)
                picture = self.x.display.capture(x, y, width, height)
                rgb = bytearray(picture.rgb)
                for mx, my, mw, mh in masked:
                    for row in range(my, my + mh):
                        start = 3 * (row * width + mx)
                        rgb[start:start + 3 * mw] = bytes(3 * mw)
                picture.rgb = bytes(rgb)
                return (x, y, width, height), picture
            before = look()
            deadline = time.monotonic() + 10
            while True:
                time.sleep(0.3)
                now = look()
                if (now[0], now[1].rgb) == (before[0], before[1].rgb) or time.monotonic() > deadline:
                    break
                before = now
            picture = now[1]
            picture.savePng(os.path.join(ARTIFACTS, f"velmira-fonts-{name.replace(' ', '-')}-{label}.png"))
            pictures[name] = picture.rgb

        game.key("F5")
        results = game.waitWindow("Eredmények", dialog=True)
        shoot("results", results)
        game.key("Escape", window=results)
        game.waitGone(results)

        game.solve(5, LEFT)
        done = game.waitWindow("", dialog=True, size=(281, 184))
        # The time taken differs from run to run.
        shoot("completion", done, masked=[(118, 94, 163, 20)])
        game.key("Return", window=done)
        game.key("Return", window=game.waitWindow("Confirm", dialog=True))
        entry = game.waitWindow("", dialog=True, size=(209, 103))
        # The text cursor blinks.
        shoot("name entry", entry, masked=[(10, 50, 189, 17)])
        game.kill()
        return pictures

    def test_sameWindowsWithAnotherLiberationBeside(self):
        alone = self.windowPictures(None, "liberation2")
        with tempfile.TemporaryDirectory(prefix="velmira-fc-") as folder:
            env = dict(self.gameEnv(), FONTCONFIG_FILE=otherLiberation(folder))
            beside = self.windowPictures(env, "both")
        for name in alone:
            with self.subTest(window=name):
                differ = sum(a != b for a, b in zip(alone[name], beside[name])) // 3
                self.assertTrue(alone[name] == beside[name],
                                f"the {name} window differs with fonts-liberation 1.x beside "
                                f"(about {differ} pixels); see velmira-fonts-* in {ARTIFACTS}")


class WideSession(XSession):
    """A display with room beside the main window."""

    def __init__(self, logDir):
        self.server = XServer(os.path.join(logDir, "xvfb.log"), 1920, 1080)
        self.display = XDisplay(self.server.display)
        self.env = dict(os.environ, DISPLAY=self.server.display)
        self.env.pop("XAUTHORITY", None)


class HelpViewerTest(GameTestCase):
    @classmethod
    def setUpClass(cls):
        cls._classDir = tempfile.TemporaryDirectory(prefix="velmira-e2e-")
        cls.x = WideSession(cls._classDir.name)

    def test_opensBesideTheBoardAndClosesByKey(self):
        game = self.startGame(sound="off", difficulty=1)
        main = self.x.display.geometry(game.mainWindow())
        for closing in ("Escape", "ctrl+w"):
            game.key("F1")
            viewer = game.waitWindow("Velmira – Játékszabály")
            vx, vy, vw, vh = self.x.display.geometry(viewer)
            mx, my, mw, mh = main
            # Beside: apart from the main window, near it and lined up with it.
            gaps = [vx - (mx + mw), mx - (vx + vw), vy - (my + mh), my - (vy + vh)]
            self.assertTrue(0 <= max(gaps) <= 40 and (vy == my or vx == mx),
                            f"the viewer {vx},{vy} {vw}x{vh} is not beside the main window {main}")
            game.key(closing, window=viewer)
            game.waitGone(viewer)
        self.assertTrue(game.running())
        self.quit(game)


if __name__ == "__main__":
    harness.main()
