# test_soundserver.py: the game on a real PulseAudio server that stalls (SIGSTOP) after a sound:
# F10 and SIGTERM still end the process at once, with the files saved and the folder free again.
import os
import re
import shutil
import signal
import subprocess
import time

from harness import CENTRE, PATIENCE, Board, GameTestCase, main, waitFor

# No bound here is a time on the machine's clock, which a busy machine stretches at will. A
# game that waits on a stopped server waits for as long as the test keeps it stopped: the
# server stays stopped until the game has ended, or until the harness gives it up (PATIENCE).
# An exit that waits a while and then goes is caught by a ratio: against the same exit with
# the server running, the slower of two taken in the same run, one before and one after.
EXIT_RATIO = 4.0
# What the game says when its own bound, not SDL's far longer wait, ended the wait for a
# stopped server: which of the two ended it is told by the words, not by a time.
GIVEN_UP = re.compile(r"Velmira: a hangszerver \d+ másodperc alatt sem válaszolt; a játék hang nélkül megy tovább")


def missingPulse():
    return [tool for tool in ("pulseaudio", "pactl") if shutil.which(tool) is None]


class SoundServer:
    """A private PulseAudio server: no configuration files, a null sink, its socket in a runtime
    folder of its own (as bench/run.sh starts it)."""

    def __init__(self, folder):
        self.runtime = os.path.join(folder, "pulse-runtime")
        home = os.path.join(folder, "pulse-home")
        os.mkdir(self.runtime, 0o700)
        os.mkdir(home, 0o700)
        self.socket = os.path.join(self.runtime, "pulse", "native")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, HOME=home,
                        DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(folder, "no-bus"))
        self.log = open(os.path.join(folder, "pulse.log"), "wb")
        self.process = subprocess.Popen(
            ["pulseaudio", "--system=false", "-n", "--daemonize=no", "--exit-idle-time=-1",
             "--use-pid-file=false", "--load=module-null-sink sink_name=e2e",
             "--load=module-native-protocol-unix auth-anonymous=1", "--log-target=stderr"],
            env=self.env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        waitFor(lambda: os.path.exists(self.socket), PATIENCE, "the PulseAudio socket")
        self.address = "unix:" + self.socket
        self.stopped = False

    def playingClients(self):
        """The names of the clients with a playback stream (only while the server runs)."""
        out = subprocess.run(["pactl", "--server", self.address, "list", "sink-inputs"],
                             capture_output=True, text=True, timeout=PATIENCE).stdout
        return [line.split("=", 1)[1].strip().strip('"') for line in out.splitlines()
                if line.strip().startswith("application.process.binary")]

    def stop(self):
        self.process.send_signal(signal.SIGSTOP)
        self.stopped = True

    def resume(self):
        if self.stopped:
            self.process.send_signal(signal.SIGCONT)
            self.stopped = False

    def close(self):
        self.resume()
        self.process.terminate()
        try:
            self.process.wait(PATIENCE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


class SoundServerTest(GameTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = SoundServer(cls._classDir.name)  # beside the X server's log

    @classmethod
    def tearDownClass(cls):
        cls.server.close()
        super().tearDownClass()

    def gameEnv(self):
        return dict(super().gameEnv(), SDL_AUDIODRIVER="pulseaudio", PULSE_SERVER=self.server.address)

    def test_exitWithTheServerStoppedAfterASound(self):
        program = os.path.basename(os.environ["VELMIRA_BIN"])
        f10 = lambda game: game.key("F10")
        sigterm = lambda game: game.process.send_signal(signal.SIGTERM)
        # The cases with the server running (the device left to the kernel at exit while the
        # server runs on) come first and last: the baseline of the others.
        cases = (("F10, server running", f10, False), ("F10, server stopped", f10, True),
                 ("SIGTERM, server stopped", sigterm, True), ("F10, server running again", f10, False))
        took = {}
        for label, end, stop in cases:
            with self.subTest(label):
                self.newFolder()
                game = self.startGame(sound="on", difficulty=1)
                # A press on the top disc clicks: the game's stream now lives on the server.
                game.click(game.slotPoint(CENTRE, 5))
                game.waitUntil(lambda: program in self.server.playingClients(), f"{label}: the game's sound stream")
                if stop:
                    self.server.stop()
                    # A sound into the stopped server returns by its length, so the key after
                    # it is handled.
                    game.click(game.slotPoint(CENTRE, 5))
                game.key("F7")  # sound off: a change the exit must save
                try:
                    started = time.monotonic()
                    end(game)
                    try:
                        code = game.process.wait(PATIENCE)
                    except subprocess.TimeoutExpired:
                        game.fail(f"{label}: the game did not end while the sound server stayed stopped")
                    took[label] = time.monotonic() - started
                    self.assertEqual(code, 0, label)
                    self.assertIn(b"sound=off\r\n", self.read("trv.ini"), label)
                    self.assertEqual(self.extractionDirs(), [], label)
                    # The folder is free at once: a new start shows its board.
                    again = self.launch()
                    again.waitBoard(Board.tower(5))
                    again.key("F10")
                    self.assertEqual(again.waitExit(), 0, label)
                finally:
                    self.server.resume()
        baseline = max(took[label] for label, _, stop in cases if not stop)
        for label, _, stop in cases:
            if stop:
                with self.subTest(label):
                    self.assertLessEqual(
                        took[label], EXIT_RATIO * baseline,
                        f"{label}: the exit took {took[label]:.2f} s, over {EXIT_RATIO:g} times the slower exit "
                        f"with the server running ({baseline:.2f} s): it waited on the stopped server")

    def test_serverStoppedBeforeTheFirstSound(self):
        # SDL's start and the device's opening wait for the server's answer: a stalled server
        # is given up, and the game plays on without sound instead of hanging on the first click.
        self.newFolder()
        game = self.startGame(sound="on", difficulty=1)
        self.server.stop()
        try:
            # Old SDL set-ups waited about half a minute for the stopped server, the game frozen;
            # the server stays stopped until the game has ended.
            game.click(game.slotPoint(CENTRE, 5))
            game.key("F7")
            game.key("F10")
            try:
                code = game.process.wait(PATIENCE)
            except subprocess.TimeoutExpired:
                game.fail("server stopped before the first sound: the game did not end while it stayed stopped")
            self.assertEqual(code, 0)
            game.log.flush()
            with open(game.log.name, "rb") as f:
                said = f.read().decode("utf-8", "replace")
            self.assertRegex(said, GIVEN_UP, "server stopped before the first sound: the game did not give the "
                             "stopped server up by its own bound (SDL's wait ended, or nothing did)")
            self.assertIn(b"sound=off\r\n", self.read("trv.ini"))
            self.assertEqual(self.extractionDirs(), [])
        finally:
            self.server.resume()


if __name__ == "__main__":
    main(missingPulse)
