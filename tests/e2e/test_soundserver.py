# test_soundserver.py: the game on a real PulseAudio server that stalls (SIGSTOP) after a sound:
# F10 and SIGTERM still end the process at once, with the files saved and the folder free again.
import os
import shutil
import signal
import subprocess
import time

from harness import CENTRE, PATIENCE, Board, GameTestCase, main, waitFor

# What the issue asks of an exit, whatever the sound server does.
EXIT_LIMIT = 2.0
# A stalled server is given up at the first sound after 2 s: with the exit, well within this.
STALL_LIMIT = 10.0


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
        # The last case: the device left to the kernel at exit while the server runs on.
        for label, end, stop in (("F10", f10, True), ("SIGTERM", sigterm, True), ("F10, server running", f10, False)):
            with self.subTest(label):
                self.newFolder()
                game = self.startGame(sound="on", difficulty=1)
                # A press on the top disc clicks: the game's stream now lives on the server.
                game.click(game.slotPoint(CENTRE, 5))
                game.waitUntil(lambda: program in self.server.playingClients(), "the game's sound stream")
                if stop:
                    self.server.stop()
                    # A sound into the stopped server returns by its length, so the key after
                    # it is handled.
                    game.click(game.slotPoint(CENTRE, 5))
                game.key("F7")  # sound off: a change the exit must save
                try:
                    started = time.monotonic()
                    end(game)
                    code = game.waitExit(PATIENCE)
                    took = time.monotonic() - started
                    self.assertEqual(code, 0)
                    self.assertLess(took, EXIT_LIMIT, "the exit waited on the stopped sound server")
                    self.assertIn(b"sound=off\r\n", self.read("trv.ini"))
                    self.assertEqual(self.extractionDirs(), [])
                    # The folder is free at once: a new start shows its board.
                    again = self.launch()
                    again.waitBoard(Board.tower(5))
                    again.key("F10")
                    self.assertEqual(again.waitExit(), 0)
                finally:
                    self.server.resume()

    def test_serverStoppedBeforeTheFirstSound(self):
        # SDL's start and the device's opening wait for the server's answer: a stalled server
        # is given up, and the game plays on without sound instead of hanging on the first click.
        self.newFolder()
        game = self.startGame(sound="on", difficulty=1)
        self.server.stop()
        try:
            # Old SDL set-ups waited about half a minute for the stopped server, the game frozen.
            started = time.monotonic()
            game.click(game.slotPoint(CENTRE, 5))
            game.key("F7")
            game.key("F10")
            self.assertEqual(game.waitExit(PATIENCE), 0)
            self.assertLess(time.monotonic() - started, STALL_LIMIT, "the first sound waited on the stopped server")
            self.assertIn(b"sound=off\r\n", self.read("trv.ini"))
            self.assertEqual(self.extractionDirs(), [])
        finally:
            self.server.resume()


if __name__ == "__main__":
    main(missingPulse)
