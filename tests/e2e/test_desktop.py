# test_desktop.py: the installed game as a desktop starts it: the install tree's menu entry,
# icons and metadata, and the launcher that runs the game in the player's own folder.
import configparser
import filecmp
import os
import shutil
import struct
import subprocess
import tempfile
import xml.etree.ElementTree as ElementTree

import harness
from harness import Board, GameTestCase, settingsText

BUILD_DIR = os.environ.get("VELMIRA_BUILD_DIR", "")
CMAKE = os.environ.get("VELMIRA_CMAKE", "cmake")
ICON_SIZES = [16, 32, 48, 64, 128, 256]
PACK = ["trvres.idx", "trvres.pak", "tarvohelp.hlp"]


def pngSize(path):
    with open(path, "rb") as f:
        header = f.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", header[16:24])


class DesktopTest(GameTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls._install = tempfile.TemporaryDirectory(prefix="velmira-e2e-install-")
        cls.prefix = os.path.join(cls._install.name, "prefix")
        subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", cls.prefix], check=True,
                       stdout=subprocess.DEVNULL)
        cls.share = os.path.join(cls.prefix, "share")
        cls.entry = configparser.ConfigParser(interpolation=None)
        cls.entry.optionxform = str
        cls.entry.read(os.path.join(cls.share, "applications", "velmira.desktop"), encoding="utf-8")

    @classmethod
    def tearDownClass(cls):
        cls._install.cleanup()
        super().tearDownClass()

    def field(self, key):
        return self.entry["Desktop Entry"][key]

    def test_installedEntryIconsAndMetadataAgree(self):
        desktopFile = os.path.join(self.share, "applications", "velmira.desktop")
        metainfo = os.path.join(self.share, "metainfo", "io.velmira.Velmira.metainfo.xml")
        with self.subTest("desktop-file-validate"):
            if shutil.which("desktop-file-validate") is None:
                self.skipTest("desktop-file-validate is not installed")
            check = subprocess.run(["desktop-file-validate", desktopFile], capture_output=True, text=True)
            self.assertEqual((check.returncode, check.stdout + check.stderr), (0, ""))
        with self.subTest("appstreamcli validate"):
            if shutil.which("appstreamcli") is None:
                self.skipTest("appstreamcli is not installed")
            check = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo],
                                   capture_output=True, text=True)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

        # The commands the entry names are the installed launcher, found on the PATH.
        bindir = os.path.join(self.prefix, "bin")
        for key in ("Exec", "TryExec"):
            self.assertEqual(shutil.which(self.field(key).split()[0], path=bindir),
                             os.path.join(bindir, "velmira"), key)
        self.assertEqual(self.field("Icon"), "velmira")
        for size in ICON_SIZES:
            icon = os.path.join(self.share, "icons", "hicolor", f"{size}x{size}", "apps", "velmira.png")
            self.assertEqual(pngSize(icon), (size, size), icon)

        component = ElementTree.parse(metainfo).getroot()
        self.assertEqual(component.findtext("launchable[@type='desktop-id']"), "velmira.desktop")
        self.assertEqual(component.findtext("provides/binary"), "velmira")
        self.assertEqual(component.findtext("name"), self.field("Name"))

        for name in PACK:
            self.assertTrue(filecmp.cmp(os.path.join(self.share, "velmira", name),
                                        os.path.join(harness.PLAY_DIR, name), shallow=False), name)

    def test_launcherRunsTheGameInThePlayersFolder(self):
        cases = [
            ("no XDG_DATA_HOME", None, lambda home, data: os.path.join(home, ".local", "share")),
            ("absolute XDG_DATA_HOME", "data", lambda home, data: data),
            # A relative value is to be ignored.
            ("relative XDG_DATA_HOME", "relative", lambda home, data: os.path.join(home, ".local", "share")),
        ]
        for number, (label, dataHome, base) in enumerate(cases):
            with self.subTest(label):
                self.newFolder()
                data = os.path.normpath(os.path.join(self.home, "..", "data"))
                folder = os.path.join(base(self.home, data), "velmira")
                env = self.gameEnv()
                if dataHome == "data":
                    env["XDG_DATA_HOME"] = data
                elif dataHome == "relative":
                    env["XDG_DATA_HOME"] = "data"
                # The player's results from before survive; a stale copy of the pack does not.
                os.makedirs(folder)
                results = harness.resultRecord("Kovács Ödön", "0:01:02", 31, "Nagyon Könnyű")
                with open(os.path.join(folder, "eredm.dat"), "wb") as f:
                    f.write(results)
                with open(os.path.join(folder, "trvres.pak"), "wb") as f:
                    f.write(b"stale")
                # Started through a link from elsewhere, as from /usr/games, in an unrelated folder.
                links, cwd = (os.path.normpath(os.path.join(self.home, "..", n)) for n in ("links", "cwd"))
                os.mkdir(links)
                os.mkdir(cwd)
                os.symlink(os.path.join(self.prefix, "bin", "velmira"), os.path.join(links, "velmira"))
                startupId = f"velmira-e2e-{os.getpid()}-{number}_TIME0"
                env["DESKTOP_STARTUP_ID"] = startupId
                self.x.display.watchStartupMessages()

                launcher = [os.path.join(links, "velmira")]
                game = self.launch(launcher, cwd=cwd, env=env)
                game.waitBoard(Board.tower(7))
                main = game.mainWindow()
                self.assertEqual(self.x.display.wmClass(main)[1], self.field("StartupWMClass"))
                # The launcher's busy feedback ends when the window shows.
                game.waitUntil(lambda: f"remove: ID={startupId}" in self.x.display.startupMessages(),
                               "the startup notification to end")
                game.key("F7")  # sound off
                self.quit(game)

                # The next start finds the setting in the same folder.
                del env["DESKTOP_STARTUP_ID"]
                game = self.launch(launcher, cwd=cwd, env=env)
                game.waitBoard(Board.tower(7))
                self.quit(game)
                with open(os.path.join(folder, "trv.ini"), "rb") as f:
                    self.assertEqual(f.read(), settingsText(sound="off"))
                with open(os.path.join(folder, "eredm.dat"), "rb") as f:
                    self.assertEqual(f.read(), results)
                for name in PACK:
                    self.assertEqual(os.path.realpath(os.path.join(folder, name)),
                                     os.path.realpath(os.path.join(self.share, "velmira", name)))
                self.assertEqual(os.listdir(cwd), [])

    def test_launcherWithoutAnyHomeSaysWhy(self):
        env = self.gameEnv()
        env.pop("HOME")
        env["XDG_DATA_HOME"] = "relative"
        run = subprocess.run([os.path.join(self.prefix, "bin", "velmira")], cwd=self.play, env=env,
                             capture_output=True, text=True, timeout=harness.PATIENCE)
        self.assertEqual(run.returncode, 1)
        self.assertIn("HOME", run.stderr)
        self.assertEqual(sorted(os.listdir(self.play)), sorted(PACK))


def missingInstall():
    return [] if BUILD_DIR and os.path.isfile(os.path.join(BUILD_DIR, "cmake_install.cmake")) \
        else ["the build tree to install (VELMIRA_BUILD_DIR)"]


if __name__ == "__main__":
    harness.main(extraCheck=missingInstall)
