# test_desktop.py: the installed game as a desktop starts it: the install tree's menu entry,
# icons and metadata, the launcher that runs the game in the player's own folder, and the Debian
# package from dpkg-buildpackage through apt and its autopkgtest to its purge.
import configparser
import filecmp
import glob
import gzip
import hashlib
import os
import re
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import harness
from harness import Board, GameTestCase, settingsText

BUILD_DIR = os.environ.get("VELMIRA_BUILD_DIR", "")
CMAKE = os.environ.get("VELMIRA_CMAKE", "cmake")
SOURCE_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
ICON_SIZES = [16, 32, 48, 64, 128, 256]
PACK = ["trvres.idx", "trvres.pak", "tarvohelp.hlp"]
METAINFO = "io.velmira.velmira.metainfo.xml"
DESKTOP = "io.velmira.velmira.desktop"
# The tools that check the metadata and the package; the install script provides them.
CHECKERS = ["desktop-file-validate", "appstreamcli", "lintian", "dpkg-buildpackage", "dh", "autopkgtest"]
# What a player's session has on PATH on Debian (login.defs), /usr/games included.
PLAYER_PATH = "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games"
# apt and dpkg wait for a lock another process holds rather than fail at once.
APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=600"]


def pngSize(path):
    with open(path, "rb") as f:
        header = f.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", header[16:24])


def asRoot(argv):
    return argv if os.geteuid() == 0 else ["sudo", "-n", *argv]


def canBeRoot():
    return os.geteuid() == 0 or (shutil.which("sudo") is not None and
                                 subprocess.run(["sudo", "-n", "true"], capture_output=True).returncode == 0)


def run(argv, **options):
    """Runs the command and returns its output; a failure raises with everything it printed."""
    done = subprocess.run(argv, capture_output=True, text=True, **options)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(argv)} ended with {done.returncode}:\n{done.stdout}{done.stderr}")
    return done.stdout


def owner(pattern):
    """The package that holds the installed file that the pattern names."""
    return run(["dpkg-query", "-S", pattern]).splitlines()[0].split(":")[0]


def packageOnSystem():
    """Whether dpkg knows velmira in any state but not installed: installed, half-installed or
    with its configuration left."""
    status = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Abbrev}", "velmira"],
                            capture_output=True, text=True).stdout
    return status[1:2] not in ("", "n")


def stoppedBySignal(number, frame):
    raise AssertionError(f"stopped by signal {number}")


def ensureCheckers():
    """The validators are part of the test, not optional: missing ones come from the install script."""
    if any(shutil.which(tool) is None for tool in CHECKERS):
        run([os.path.join(SOURCE_DIR, "scripts", "install-deps.sh")])
    missing = [tool for tool in CHECKERS if shutil.which(tool) is None]
    if missing:
        raise AssertionError(f"scripts/install-deps.sh did not provide {', '.join(missing)}")


def projectVersion():
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt"), encoding="utf-8") as f:
        return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", f.read(), re.M).group(1)


def checkMetadata(test, desktopFile, metainfo):
    """Both validators, at their strictest, have nothing to say."""
    check = subprocess.run(["desktop-file-validate", desktopFile], capture_output=True, text=True)
    test.assertEqual((check.returncode, check.stdout + check.stderr), (0, ""), desktopFile)
    check = subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net", "--no-color", metainfo],
                           capture_output=True, text=True)
    test.assertEqual(check.returncode, 0, check.stdout + check.stderr)
    # Pedantic findings do not fail the validation; here they count as much as warnings.
    test.assertIn("Validation was successful.", check.stdout)
    test.assertNotRegex(check.stdout, r"(?m)^[EWIP]: ")


class DesktopTest(GameTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls._install = tempfile.TemporaryDirectory(prefix="velmira-e2e-install-")
        # Under usr/, as a root for the package test's check of the installed files.
        cls.prefix = os.path.join(cls._install.name, "usr")
        subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", cls.prefix], check=True,
                       stdout=subprocess.DEVNULL)
        cls.share = os.path.join(cls.prefix, "share")
        cls.entry = configparser.ConfigParser(interpolation=None)
        cls.entry.optionxform = str
        cls.entry.read(os.path.join(cls.share, "applications", DESKTOP), encoding="utf-8")

    @classmethod
    def tearDownClass(cls):
        cls._install.cleanup()
        super().tearDownClass()

    def field(self, key):
        return self.entry["Desktop Entry"][key]

    def test_installedEntryIconsAndMetadataAgree(self):
        ensureCheckers()
        desktopFile = os.path.join(self.share, "applications", DESKTOP)
        metainfo = os.path.join(self.share, "metainfo", METAINFO)
        checkMetadata(self, desktopFile, metainfo)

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
        self.assertEqual(component.findtext("launchable[@type='desktop-id']"), DESKTOP)
        self.assertEqual(component.findtext("provides/binary"), "velmira")
        self.assertEqual(component.findtext("name"), self.field("Name"))
        self.assertEqual(component.findtext("project_license"), "MIT")
        self.assertEqual(component.find("releases/release").get("version"), projectVersion())

        # The licence travels with the program; the fonts are the machine's, with their own.
        with open(os.path.join(self.share, "doc", "velmira", "copyright"), encoding="utf-8") as f:
            self.assertIn("License: Expat", f.read())
        self.assertEqual(glob.glob(os.path.join(self.prefix, "**", "*.ttf"), recursive=True), [])
        with open(os.path.join(self.share, "man", "man6", "velmira.6"), encoding="utf-8") as f:
            self.assertRegex(f.read(), r"(?m)^\.TH VELMIRA 6 ")

        for name in PACK:
            self.assertTrue(filecmp.cmp(os.path.join(self.share, "velmira", name),
                                        os.path.join(harness.PLAY_DIR, name), shallow=False), name)
        # The package test's first step passes on the install tree.
        check = subprocess.run([os.path.join(SOURCE_DIR, "debian", "tests", "installed-files"), self._install.name],
                               capture_output=True, text=True)
        self.assertEqual((check.returncode, check.stderr), (0, ""))

    def test_manualNamesEveryShortcut(self):
        # The menus' shortcuts as the sources give them to Qt, and the keys of keyboard play:
        # the installed manual's sections on keys name each of them, and no other. A range
        # "Ctrl+F1 .. Ctrl+F5" names every key in it.
        menus = ""
        for name in ("app/menu.cpp", "app/levels.h"):
            with open(os.path.join(SOURCE_DIR, name), encoding="utf-8") as f:
                menus += f.read()
        modifier = {"": "", "CTRL": "Ctrl+", "SHIFT": "Shift+"}
        keys = {modifier[m] + k for m, k in re.findall(r"(?:Qt::(CTRL|SHIFT) \| )?Qt::Key_(\w+)", menus)}
        self.assertEqual(len(keys), 22, keys)
        keys |= {"0", "1", "2", "3", "Escape"}
        page = run(["man", "-P", "cat", "-l", os.path.join(self.share, "man", "man6", "velmira.6")],
                   env=dict(os.environ, MANWIDTH="400", LC_ALL="C.UTF-8"))
        page = " ".join(page.split())
        page = page[page.index("Keyboard play"):page.index("ENVIRONMENT")]
        named = set(re.findall(r"(?<![\w+])(?:(?:(?:Ctrl|Shift)\+)?F\d+|(?:Ctrl|Shift)\+[A-Z]|[0-3]|Escape)\b(?!\+)", page))
        for prefix, first, last in re.findall(r"\b((?:Ctrl|Shift)\+)?F(\d+) \.\. \1F(\d+)", page):
            named |= {f"{prefix}F{n}" for n in range(int(first), int(last) + 1)}
        self.assertEqual(sorted(named), sorted(keys))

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


def sourceFiles():
    """The source's files, relative to its root: what git tracks, or all but build folders."""
    if os.path.isdir(os.path.join(SOURCE_DIR, ".git")) or os.path.isfile(os.path.join(SOURCE_DIR, ".git")):
        listed = run(["git", "-C", SOURCE_DIR, "ls-files", "-z", "--cached", "--others", "--exclude-standard"])
        return sorted(name for name in listed.split("\0") if name and os.path.lexists(os.path.join(SOURCE_DIR, name)))
    names = []
    for folder, dirs, files in os.walk(SOURCE_DIR):
        dirs[:] = [d for d in dirs if not (folder == SOURCE_DIR and (d.startswith("build") or d == ".git"))]
        names += [os.path.relpath(os.path.join(folder, f), SOURCE_DIR) for f in files]
    return sorted(names)


def compilerCache():
    """The environment that points the package's build at the build tree's compiler cache, where
    build.sh compiled the same sources with the package's flags; empty without one. The package
    takes the build tree's launcher whole: it also sets the environment that ccache hashes."""
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt"), encoding="utf-8") as f:
        launcher = re.search(r"^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=(.*)$", f.read(), re.M)
    if not launcher or not re.search(r"(?:^|;)CCACHE_DIR=[^;]+", launcher.group(1)) or shutil.which("ccache") is None:
        return {}
    return {"CMAKE_CXX_COMPILER_LAUNCHER": launcher.group(1)}


def cacheCounts(cache):
    """ccache's hits and misses so far in the build tree's cache; (0, 0) without one."""
    folder = re.search(r"(?:^|;)CCACHE_DIR=([^;]+)", cache.get("CMAKE_CXX_COMPILER_LAUNCHER", ""))
    if not folder:
        return (0, 0)
    stats = dict(line.split("\t", 1) for line in
                 run(["ccache", "--print-stats"], env=dict(os.environ, CCACHE_DIR=folder.group(1))).splitlines()
                 if "\t" in line)
    count = lambda name: int(stats.get(name, "0"))
    return (count("direct_cache_hit") + count("preprocessed_cache_hit"), count("cache_miss"))


def builtPackage():
    """The source package and the binary package dpkg-buildpackage makes of this source with the
    nocheck build profile alone, as sbuild asks for it (the tests have run in the build tree
    already), in a copy of the source under the build tree: their .changes file. Its compiler
    takes what it can from the build tree's cache. A source the test has built before, byte for
    byte, is not built again."""
    names = sourceFiles()
    digest = hashlib.sha256()
    for name in names:
        path = os.path.join(SOURCE_DIR, name)
        if os.path.islink(path):
            digest.update(name.encode() + b"\0" + os.readlink(path).encode())
            continue
        with open(path, "rb") as f:
            digest.update(name.encode() + b"\0" + b"%o\0" % (os.stat(path).st_mode & 0o111) + f.read())
    work = os.path.join(BUILD_DIR, "deb")
    key = os.path.join(work, "source.sha256")
    changes = glob.glob(os.path.join(work, "velmira_*.changes"))
    if changes and os.path.isfile(key):
        with open(key, encoding="utf-8") as f:
            if f.read() == digest.hexdigest():
                return changes[0]
    shutil.rmtree(work, ignore_errors=True)
    source = os.path.join(work, "velmira")
    for name in names:
        target = os.path.join(source, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(SOURCE_DIR, name), target, follow_symlinks=False)
    cache = compilerCache()
    env = dict(os.environ, DEB_BUILD_PROFILES="nocheck", **cache)
    env.pop("DEB_BUILD_OPTIONS", None)
    before = cacheCounts(cache)
    log = run(["dpkg-buildpackage", "-us", "-uc", f"-j{os.cpu_count() or 1}"], cwd=source, env=env)
    if cache:
        # Said, not checked: a miss only costs time, and a build tree configured with other flags
        # than the package's (build.sh's by hand, or -DVELMIRA_WERROR=ON) misses every compile.
        hits, misses = (after - first for after, first in zip(cacheCounts(cache), before))
        log += f"\nThe package's build: {hits} of {hits + misses} compiles from the build tree's cache.\n"
        print(log.splitlines()[-1], file=sys.stderr)
    with open(os.path.join(work, "build.log"), "w", encoding="utf-8") as f:
        f.write(log)
    changes = glob.glob(os.path.join(work, "velmira_*.changes"))
    if len(changes) != 1:
        raise AssertionError(f"dpkg-buildpackage made {changes}")
    with open(key, "w") as f:
        f.write(digest.hexdigest())
    return changes[0]


class PackageTest(GameTestCase):
    """The Debian package as Debian makes and checks it: built by dpkg-buildpackage from the
    source package in debian/, checked by lintian and the validators, installed by apt with what
    it depends on, its autopkgtest run on this machine (the null runner), and purged without a
    trace. It installs into the machine itself, so it needs root; whatever happens, the package is
    gone when the test ends."""

    @classmethod
    def setUpClass(cls):
        if not canBeRoot():
            raise unittest.SkipTest("installing a package needs root or sudo without a password")
        if packageOnSystem():
            raise AssertionError("velmira is installed here; the test would remove it")
        ensureCheckers()
        cls.changes = builtPackage()
        cls.work = os.path.dirname(cls.changes)
        debs = glob.glob(os.path.join(cls.work, "velmira_*.deb"))
        if len(debs) != 1:
            raise AssertionError(f"the packages built: {debs}")
        cls.deb = debs[0]
        unpacked = tempfile.TemporaryDirectory(prefix="velmira-e2e-deb-")
        cls.addClassCleanup(unpacked.cleanup)
        cls.root = unpacked.name
        run(["dpkg-deb", "-x", cls.deb, cls.root])
        # Last: a class whose set-up fails is not torn down, and the display would stay.
        super().setUpClass()

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).strip()

    def test_lintianFindsNothing(self):
        # The source package and the binary one, every tag up to pedantic shown; overrides in
        # debian/, each with its reason, are honoured. Nothing above pedantic is left.
        check = subprocess.run(["lintian", "--pedantic", "--fail-on", "error,warning,info",
                                "--display-level", ">=pedantic", "--tag-display-limit", "0", self.changes],
                               capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertNotRegex(check.stdout, r"(?m)^[EWI]: ")

    def test_nocheckBuildsNoTest(self):
        # The package above was built with the nocheck profile alone: no test or benchmark was
        # compiled, and none ran.
        with open(os.path.join(self.work, "build.log"), encoding="utf-8") as f:
            log = f.read()
        self.assertIn("-DBUILD_TESTING=OFF", log)
        self.assertRegex(log, r"Building CXX object CMakeFiles/velmira\.dir/")
        self.assertNotRegex(log, r"Building CXX object (tests|bench)/|ctest")
        # Either way of asking, the option or the profile, tells debian/rules the same.
        for ask, testing in [({}, True), ({"DEB_BUILD_OPTIONS": "nocheck"}, False),
                             ({"DEB_BUILD_PROFILES": "nocheck"}, False),
                             ({"DEB_BUILD_OPTIONS": "parallel=2", "DEB_BUILD_PROFILES": "cross nocheck"}, False)]:
            with self.subTest(**ask):
                env = {k: v for k, v in os.environ.items() if k not in ("DEB_BUILD_OPTIONS", "DEB_BUILD_PROFILES")}
                steps = run(["make", "-s", "-n", "-f", "debian/rules", "override_dh_auto_configure",
                             "override_dh_auto_test"], cwd=SOURCE_DIR, env=dict(env, **ask))
                self.assertIn(f"-DBUILD_TESTING={'ON' if testing else 'OFF'}", steps)
                self.assertEqual("dh_auto_test" in steps, testing, steps)

    def test_layoutVersionAndDependencies(self):
        with open(os.path.join(SOURCE_DIR, "debian", "changelog"), encoding="utf-8") as f:
            version = re.match(r"velmira \(([^)]+)\)", f.readline()).group(1)
        # A native package: the project's version, no Debian revision.
        self.assertEqual(version, projectVersion())
        self.assertEqual(self.field("Version"), version)
        self.assertEqual(os.path.basename(self.deb), f"velmira_{version}_{self.field('Architecture')}.deb")
        self.assertEqual(self.field("Section"), "games")
        with gzip.open(os.path.join(self.root, "usr/share/doc/velmira/changelog.gz"), "rt") as f:
            self.assertTrue(f.readline().startswith(f"velmira ({version}) "))
        component = ElementTree.parse(os.path.join(self.root, "usr/share/metainfo", METAINFO)).getroot()
        self.assertEqual(component.find("releases/release").get("version"), projectVersion())

        depends = {re.match(r"[^ (]+", d.strip()).group(0) for d in self.field("Depends").split(",")}
        # What dpkg-shlibdeps found in the program, the packages of what it loads at run time,
        # wherever this system's packages put them (the X11 platform plug-in and SDL2), and the
        # fonts it draws with.
        for package in ("libc6", "libqt6widgets6", "libjpeg62-turbo", "fonts-liberation2",
                        owner("*/qt6/plugins/platforms/libqxcb.so"), owner("*/libSDL2-2.0.so.0")):
            self.assertIn(package, depends)
        # Qt's own texts in Hungarian: wanted, not needed to play.
        self.assertEqual(self.field("Recommends"), owner("*/qt6/translations/qtbase_hu.qm"))
        # No copy of a font (Debian Policy 4.13): they come from fonts-liberation2.
        self.assertEqual(glob.glob(os.path.join(self.root, "**", "*.ttf"), recursive=True), [])
        with open("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", "rb") as f:
            font = f.read()
        outline = font[len(font) // 2:len(font) // 2 + 64]
        for folder, _, files in os.walk(self.root):
            for name in files:
                path = os.path.join(folder, name)
                if not os.path.islink(path):
                    with open(path, "rb") as f:
                        self.assertNotIn(outline, f.read(), f"a piece of a font in {path}")

        for path, executable in [("usr/games/velmira", True), ("usr/libexec/velmira/velmira", True),
                                 *((f"usr/share/velmira/{name}", False) for name in PACK),
                                 (f"usr/share/applications/{DESKTOP}", False),
                                 ("usr/share/doc/velmira/copyright", False),
                                 ("usr/share/man/man6/velmira.6.gz", False)]:
            full = os.path.join(self.root, path)
            self.assertTrue(os.path.isfile(full), path)
            self.assertEqual(os.access(full, os.X_OK), executable, path)
        for size in ICON_SIZES:
            icon = os.path.join(self.root, f"usr/share/icons/hicolor/{size}x{size}/apps/velmira.png")
            self.assertEqual(pngSize(icon), (size, size), icon)
        checkMetadata(self, os.path.join(self.root, "usr/share/applications", DESKTOP),
                      os.path.join(self.root, "usr/share/metainfo", METAINFO))
        # The metadata, the menu entry and the icons as one tree, as a software centre reads them.
        check = subprocess.run(["appstreamcli", "validate-tree", "--pedantic", "--no-net", "--no-color",
                                self.root], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertNotRegex(check.stdout, r"(?m)^[EWIP]: ")

    def test_aptInstallsAutopkgtestPlaysAndPurgeLeavesNothing(self):
        # The package's folders that are not here yet are its own, and go with it.
        ownDirs = set()
        for folder, _, _ in os.walk(self.root):
            path = "/" + os.path.relpath(folder, self.root)
            if not os.path.isdir(path):
                ownDirs.add(path)
        # A stop by signal fails the test like any other failure, so the purge below still runs.
        for number in (signal.SIGTERM, signal.SIGHUP):
            self.addCleanup(signal.signal, number, signal.signal(number, stoppedBySignal))
        self.addCleanup(self.purge)
        aptEnv = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        run(asRoot([*APT, "install", "./" + os.path.basename(self.deb)]), cwd=self.work, env=aptEnv)
        listed = run(["dpkg", "-L", "velmira"]).split("\n")
        listed = [path for path in listed if path.startswith("/")]
        for expected in ("/usr/games/velmira", "/usr/libexec/velmira/velmira", "/usr/share/velmira/trvres.pak"):
            self.assertIn(expected, listed)

        # debian/tests as Debian's CI runs them, here on this machine: the installed game from
        # the menu entry's command, a move by keys, F10 and the player's files.
        output = tempfile.mkdtemp(prefix="velmira-e2e-autopkgtest-")
        self.addCleanup(shutil.rmtree, output, ignore_errors=True)
        # What autopkgtest reads of the source is debian/; the built tree beside it would be copied
        # for nothing.
        source = os.path.join(output, "velmira")
        shutil.copytree(os.path.join(self.work, "velmira", "debian"), os.path.join(source, "debian"), symlinks=True,
                        ignore=shutil.ignore_patterns("velmira", "velmira-dbgsym", ".debhelper", "tmp", "files",
                                                      "*.substvars", "debhelper-build-stamp"))
        check = subprocess.run(asRoot(["autopkgtest", "--no-built-binaries", "--output-dir",
                                       os.path.join(output, "out"), source, "--", "null"]),
                               capture_output=True, text=True, env=aptEnv)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertRegex(check.stdout, r"(?m)^play +PASS")

        self.purge()
        isDir = {path: os.path.isdir(self.root + path) and not os.path.islink(self.root + path) for path in listed}
        left = [path for path in listed if os.path.lexists(path) and (not isDir[path] or path in ownDirs)]
        self.assertEqual(left, [])
        self.assertFalse(packageOnSystem())

    def purge(self):
        if packageOnSystem():
            run(asRoot([*APT, "purge", "velmira"]), env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def missingInstall():
    return [] if BUILD_DIR and os.path.isfile(os.path.join(BUILD_DIR, "cmake_install.cmake")) \
        else ["the build tree to install (VELMIRA_BUILD_DIR)"]


if __name__ == "__main__":
    harness.main(extraCheck=missingInstall)
