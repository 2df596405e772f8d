# test_hostile.py: the built program with a play folder or a temporary folder that is odd,
# damaged or hostile: each start-up case ends with one box and exit code 1 instead of a hang,
# and leaves the play folder as it was. (The boxes' texts are checked by the window test
# tst_hostile; here the real program shows that nothing hangs.)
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


if __name__ == "__main__":
    harness.main()
