# test_hostile.py: the built program with a play folder or a temporary folder that is odd,
# damaged or hostile: each start-up case ends with one box and exit code 1 instead of a hang,
# and leaves the play folder as it was. (The boxes' texts are checked by the window test
# tst_hostile; here the real program shows that nothing hangs.) And root's game while another
# user does what that user may: swaps the extraction folder, plants links, owns the play folder.
import os
import pwd
import shutil
import stat
import subprocess
import sys

import harness
from harness import Board, GameTestCase, settingsText


# Run as the other user: plants look-alikes of the game's extraction folders in TMPDIR (argv[1]),
# named after a dead process (argv[2]); where the folder has no sticky bit, root's own folders
# are renamed to such names too.
PLANT = r"""
import os, sys
tmp, dead, sticky = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
def name(suffix):
    return os.path.join(tmp, f"velmira-{dead}-{suffix}")
if not sticky:
    os.rename(os.path.join(tmp, "root-private"), name("zzzzzz"))
    os.rename(os.path.join(tmp, "root-members"), name("Membr1"))
os.mkdir(name("Mine12"), 0o700)
open(os.path.join(name("Mine12"), "1.jpg"), "wb").close()
os.symlink(os.path.join(tmp, "root-linked"), name("Link12"))
os.mkfifo(name("Fifo12"))
deep = name("Deep12")
os.makedirs(os.path.join(deep, *["d"] * 60))
open(os.path.join(deep, *["d"] * 60, "1.jpg"), "wb").close()
os.mkdir(name("Inner1"), 0o700)
os.symlink(os.path.join(tmp, "root-linked"), os.path.join(name("Inner1"), "1.jpg"))
"""


# A Python that any user may run (the first one on PATH may lie in root's own folders).
PYTHON = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable


def tree(folder):
    """Every entry under folder, links not followed: its path, kind, owner and size or target."""
    entries = {}
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(top, name)
            st = os.lstat(path)
            detail = os.readlink(path) if stat.S_ISLNK(st.st_mode) else st.st_size if stat.S_ISREG(st.st_mode) else ""
            entries[os.path.relpath(path, folder)] = (stat.filemode(st.st_mode), st.st_uid, detail)
    return entries


def snapshot(folder):
    """Each entry's kind and, for small regular files, its bytes."""
    result = {}
    for name in os.listdir(folder):
        st = os.lstat(os.path.join(folder, name))
        if stat.S_ISREG(st.st_mode) and st.st_size < (1 << 20):
            with open(os.path.join(folder, name), "rb") as f:
                result[name] = f.read()
        else:
            result[name] = (stat.S_IFMT(st.st_mode), st.st_size)
    return result


class HostileTest(GameTestCase):
    def test_startUpRefusesWithOneBox(self):
        def fifo(name):
            return lambda test: (os.path.exists(test.path(name)) and os.remove(test.path(name)),
                                 os.mkfifo(test.path(name)))

        def huge(test):
            with open(test.path("trv.ini"), "wb") as f:
                f.truncate(2 << 30)  # sparse, without a line end

        def tempIsFile(test):
            os.rmdir(test.tmp)
            open(test.tmp, "wb").close()

        cases = {
            "fifo trvres.idx": (fifo("trvres.idx"), None),
            "fifo trvres.pak": (fifo("trvres.pak"), None),
            "fifo trv.ini": (fifo("trv.ini"), None),
            "huge trv.ini": (huge, None),
            "temporary folder missing": (lambda test: None, "gone"),
            "temporary folder is a file": (tempIsFile, None),
        }
        for label, (prepare, tempName) in cases.items():
            with self.subTest(label):
                self.newFolder()
                self.write("trv.ini", settingsText(sound="off", difficulty=1))
                prepare(self)
                before = snapshot(self.play)
                env = self.gameEnv()
                if tempName:
                    env["TMPDIR"] = os.path.join(self.tmp, tempName)
                game = self.launch(env=env)
                box = game.waitWindow("Velmira", dialog=True)
                self.assertIsNone(game.findWindow("Velmira", dialog=False), "no main window")
                game.key("Return", window=box)
                self.assertEqual(game.waitExit(), 1)
                self.assertEqual(snapshot(self.play), before)
                if os.path.isdir(self.tmp):
                    self.assertEqual(self.extractionDirs(), [])

    def test_playGoesOnPastAFifoResultsFileAndAVanishedFolder(self):
        self.write("trv.ini", settingsText(sound="on", difficulty=1))
        os.mkfifo(self.path("eredm.dat"))
        before = snapshot(self.play)
        game = self.launch()
        box = game.waitWindow("Velmira", dialog=True)  # the results file cannot be read
        game.key("Return", window=box)
        game.waitBoard(Board.tower(5))
        # A cleaner of the temporary folder takes the extraction folder away.
        for name in self.extractionDirs():
            os.rmdir(os.path.join(self.tmp, name))
        game.moveDisc(harness.CENTRE, harness.LEFT, Board.tower(5))
        game.key("F2")
        game.waitBoard(Board.tower(5))
        self.quit(game)
        self.assertEqual(snapshot(self.play), before)
        self.assertEqual(self.extractionDirs(), [])

    def test_killedRunsFolderRemovedAtNextStart(self):
        game = self.startGame(sound="off", difficulty=1)
        left = self.extractionDirs()
        self.assertEqual(len(left), 1)
        game.process.kill()
        game.process.wait()
        self.assertEqual(self.extractionDirs(), left)
        game = self.startGame(sound="off", difficulty=1)
        now = self.extractionDirs()
        self.assertEqual(len(now), 1)
        self.assertNotEqual(now, left)
        self.quit(game)
        self.assertEqual(self.extractionDirs(), [])

    def test_cleanUpRemovesOnlyTheGamesOwnFolders(self):
        """Another local user plants look-alikes of the extraction folders in a TMPDIR that every
        user may write: folders, links, FIFOs and deep trees named after a dead process, and
        without the sticky bit root's own folders renamed so. With the sticky bit (only an
        entry's owner may rename it) the start-up removes the folders that its killed runs left,
        and nothing else; without it a name proves nothing, and nothing goes."""
        if os.geteuid() != 0 or shutil.which("useradd") is None:
            self.skipTest("needs root and useradd to plant files as another user")
        user = f"velmira{os.getpid()}"
        subprocess.run(["useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", "--user-group", user],
                       check=True, stdout=subprocess.DEVNULL)
        self.addCleanup(subprocess.run, ["userdel", user], check=False)
        other = pwd.getpwnam(user)
        for sticky in (True, False):
            with self.subTest(sticky=sticky):
                self.newFolder()
                os.chmod(os.path.dirname(self.tmp), 0o755)
                os.chmod(self.tmp, 0o1777 if sticky else 0o777)
                # The game's own: two runs (in two play folders) killed, one of them in the middle of
                # an extraction.
                second = os.path.join(os.path.dirname(self.play), "second")
                shutil.copytree(self.play, second)
                games = [self.startGame(sound="off", difficulty=1), self.launch(cwd=second)]
                games[1].waitBoard(Board.tower(3 + 4))
                for game in games:
                    game.process.kill()
                    game.waitExit()
                ownRuns = self.extractionDirs()
                self.assertEqual(len(ownRuns), 2)
                open(os.path.join(self.tmp, ownRuns[0], "3.jpg"), "wb").close()
                # Root's own folders, which the other user may rename only without the sticky bit.
                for folder, files in (("root-private", ("secret.txt", "1.jpg")), ("root-members", ("2.jpg",)),
                                      ("root-linked", ("1.jpg",))):
                    os.mkdir(os.path.join(self.tmp, folder), 0o700)
                    for name in files:
                        with open(os.path.join(self.tmp, folder, name), "wb") as f:
                            f.write(b"root's")
                gone = subprocess.Popen(["true"])
                gone.wait()
                subprocess.run([PYTHON, "-c", PLANT, self.tmp, str(gone.pid), "1" if sticky else "0"],
                               user=other.pw_uid, group=other.pw_gid, extra_groups=[], check=True)
                planted = tree(self.tmp)

                game = self.startGame(sound="off", difficulty=1)
                self.quit(game)
                left = tree(self.tmp)
                expected = {path: entry for path, entry in planted.items()
                            if not sticky or path.split(os.sep)[0] not in ownRuns}
                self.assertEqual(sorted(set(expected) - set(left)), [], "removed, and not the game's own")
                self.assertEqual(left, expected)


# The other user of the machine.
NOBODY = 65534

# Run as the other user: moves the running game's extraction folder (argv[2]) in TMPDIR (argv[1])
# aside and puts a link to a folder of root's (argv[3]) in its place.
SWAP = r"""
import os, sys
tmp, name, target = sys.argv[1:4]
os.rename(os.path.join(tmp, name), os.path.join(tmp, "moved"))
os.symlink(target, os.path.join(tmp, name))
"""


def asNobody(script, *args):
    subprocess.run([PYTHON, "-c", script, *map(str, args)], user=NOBODY, group=NOBODY, extra_groups=[],
                   check=True)


def tracerOf(pid):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("TracerPid:"))


def ownership(path):
    st = os.lstat(path)
    return (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode))


class AnotherUserTest(GameTestCase):
    """Root plays while the other user (nobody) does what that user may: rename entries of a
    temporary folder that is theirs or has no sticky bit, put links in a folder of theirs."""

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to act as another user")
        super().setUp()

    def newFolder(self, *args, **kwargs):
        super().newFolder(*args, **kwargs)
        os.chmod(os.path.dirname(self.tmp), 0o755)
        self.rootOnly = os.path.join(os.path.dirname(self.tmp), "root-only")
        os.mkdir(self.rootOnly, 0o700)

    def test_swappedExtractionFolderRedirectsNothing(self):
        """The other user swaps the running game's extraction folder for a link to a folder of
        root's that holds files of the members' names: the game neither reads nor deletes them."""
        for label, (owner, mode) in {"owned by the other user": (NOBODY, 0o755),
                                     "world-writable without the sticky bit": (0, 0o777),
                                     "group-writable without the sticky bit": (0, 0o775)}.items():
            with self.subTest(label):
                self.newFolder()
                os.chown(self.tmp, owner, NOBODY)
                os.chmod(self.tmp, mode)
                for name in ("klikk.wav", "korong.wav", "1.jpg", "2.jpg", "5.jpg"):
                    with open(os.path.join(self.rootOnly, name), "wb") as f:
                        f.write(b"root's " + name.encode())
                before = tree(self.rootOnly)
                game = self.startGame(sound="on", difficulty=1)
                [folder] = self.extractionDirs()
                subprocess.run([PYTHON, "-c", SWAP, self.tmp, folder, self.rootOnly], check=True,
                               user=NOBODY, group=NOBODY, extra_groups=[NOBODY])
                # Moves play both sounds; a new game extracts and reads every picture anew.
                board = game.moveDisc(harness.CENTRE, harness.LEFT, Board.tower(5))
                game.moveDisc(harness.LEFT, harness.RIGHT, board)
                game.key("F2")
                game.waitBoard(Board.tower(5))
                self.quit(game)
                self.assertEqual(tree(self.rootOnly), before)
                # The game's own folder, wherever it was moved, was emptied at the end.
                self.assertEqual(os.listdir(os.path.join(self.tmp, "moved")), [])

    def test_anotherUsersLinkIsOnlyReadThrough(self):
        """In the other user's folder, that user's links to root's files: the game reads through
        them but never writes or deletes through them, and says so. Root's own link works."""
        settings = settingsText(sound="off", difficulty=1)
        cases = {  # label: (link, owner of the link, the target's content, followed)
            "their eredm.dat to root's empty file": ("eredm.dat", NOBODY, b"", False),
            "their trv.ini to root's settings": ("trv.ini", NOBODY, settings, False),
            "root's own eredm.dat link": ("eredm.dat", 0, b"", True),
        }
        for label, (name, owner, content, followed) in cases.items():
            with self.subTest(label):
                self.newFolder()
                os.chown(self.play, NOBODY, NOBODY)
                target = os.path.join(self.rootOnly, name)
                with open(target, "wb") as f:
                    f.write(content)
                if name != "trv.ini":
                    self.write("trv.ini", settings)
                os.symlink(target, self.path(name))
                os.lchown(self.path(name), owner, owner)
                game = self.launch()
                game.waitBoard(Board.tower(5))
                if followed:
                    self.quit(game)
                    self.assertFalse(os.path.exists(target), "an empty table goes through the player's link")
                    continue
                game.key("F10")
                box = game.waitWindow("Velmira", dialog=True)  # the refused save
                game.key("Return", window=box)
                game.waitGone(box)
                self.assertTrue(game.running(), "the game goes on after the refused save")
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), content)
                self.assertEqual(os.readlink(self.path(name)), target)

    def test_replacedFilesKeepTheirOwner(self):
        """Root plays in the other user's folder: the saves keep that user's files theirs."""
        self.write("trv.ini", settingsText(sound="off", difficulty=1))
        self.write("eredm.dat", harness.resultRecord("Nobody", "0:01:02", 31, "Könnyű"))
        for name in ("trv.ini", "eredm.dat"):
            os.chown(self.path(name), NOBODY, NOBODY)
            os.chmod(self.path(name), 0o640)
        os.chown(self.play, NOBODY, NOBODY)
        game = self.launch()
        game.waitBoard(Board.tower(5))
        # The old files are held open, so that no new file can be given a freed one's inode.
        held = [open(self.path(name), "rb") for name in ("trv.ini", "eredm.dat")]
        for f in held:
            self.addCleanup(f.close)
        inodes = {name: os.stat(self.path(name)).st_ino for name in ("trv.ini", "eredm.dat")}
        self.quit(game)
        for name in ("trv.ini", "eredm.dat"):
            self.assertNotEqual(os.stat(self.path(name)).st_ino, inodes[name], f"{name} was replaced")
            self.assertEqual(ownership(self.path(name)), (NOBODY, NOBODY, 0o640), name)

    def test_saveInFlightOutlivesAnotherGamesStart(self):
        """Two play folders' trv.ini link to one file. Game A's save is held half-way (its fsync
        delayed); game B starts meanwhile: B's start-up sweep leaves A's temporary, and A's save
        ends well. A temporary that another program holds open is left too."""
        if shutil.which("strace") is None:
            self.skipTest("needs strace to hold a save half-way")
        shared = os.path.join(self.rootOnly, "trv.ini")
        with open(shared, "wb") as f:
            f.write(settingsText(sound="off", difficulty=1))
        second = os.path.join(os.path.dirname(self.play), "second")
        shutil.copytree(self.play, second)
        for folder in (self.play, second):
            os.symlink(shared, os.path.join(folder, "trv.ini"))
        # Another program's file of a temporary's name, held open.
        otherProgram = os.path.join(self.rootOnly, ".trv.ini.Other1")
        held = open(otherProgram, "wb")
        self.addCleanup(held.close)
        first = self.launch()
        first.waitBoard(Board.tower(5))
        tracer = subprocess.Popen(["strace", "-qq", "-o", "/dev/null", "-p", str(first.process.pid),
                                   "-e", "trace=fsync", "-e", "inject=fsync:delay_enter=3600s"])
        self.addCleanup(lambda: tracer.poll() is None and (tracer.kill(), tracer.wait()))
        first.waitUntil(lambda: tracerOf(first.process.pid) != 0, "strace to attach")
        first.key("F10")

        def temporaries():
            return [n for n in os.listdir(self.rootOnly) if n.startswith(".trv.ini.") and n != ".trv.ini.Other1"]
        first.waitUntil(temporaries, "the first game's temporary")
        inFlight = temporaries()
        game = self.launch(cwd=second)
        game.waitBoard(Board.tower(5))
        self.assertEqual(temporaries(), inFlight, "the second game's start took the save in flight")
        self.assertTrue(os.path.exists(otherProgram), "another program's open file was taken")
        tracer.kill()
        tracer.wait()
        self.assertEqual(first.waitExit(), 0)
        self.quit(game)
        self.assertEqual(temporaries(), [])
        with open(shared, "rb") as f:
            self.assertEqual(f.read(), settingsText(sound="off", difficulty=1))


if __name__ == "__main__":
    harness.main()
