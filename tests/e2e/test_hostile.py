# test_hostile.py: the built program with a play folder or a temporary folder that is odd,
# damaged or hostile: each start-up case ends with one box and exit code 1 instead of a hang,
# and leaves the play folder as it was. (The boxes' texts are checked by the window test
# tst_hostile; here the real program shows that nothing hangs.)
import os
import stat

import harness
from harness import Board, GameTestCase, settingsText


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


if __name__ == "__main__":
    harness.main()
