#!/usr/bin/env python3
# driver.py: runs each benchmark several times alternating with its baseline and prints the
# table of ratios against the targets. run.sh builds the programs and starts the X server first.
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import firstframe

# The settings of a new game, from the end-to-end tests' harness.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import settingsText  # noqa: E402

TRV_INI = settingsText()
PLAY_FILES = ("trvres.idx", "trvres.pak", "tarvohelp.hlp")
# The replay at speed "&1" against its timer floor: 511 steps of the shortest interval, 10 ms.
REPLAY_FLOOR_NS = 511 * 10_000_000
# Absolute slack of the rows whose two sides are a few milliseconds (see Row): a process's end
# (about 10 ms) moves by a few ms with the kernel's work on a quiet machine too, and a game
# that waits on the stopped server waits seconds; a drop and a repaint are a few ms each.
EXIT_SLACK_NS = 3_000_000
DROP_SLACK_NS = 1_000_000
SPEED2_NS = 200_000_000
SOUND_ROWS = {"press", "dropsound", "replay2", "exit"}
ALL = ("startup", "replay", "drop", "idle", "extract", "press", "dropsound", "replay2", "exit", "peer")


class Runner:
    def __init__(self, bin_dir, play_dir, work_dir):
        self.bin_dir = bin_dir
        self.play_dir = play_dir
        self.work_dir = work_dir
        self.count = 0

    def fresh_play_folder(self):
        # Every run starts from the same files: the game rewrites trv.ini and eredm.dat.
        self.count += 1
        folder = os.path.join(self.work_dir, f"play{self.count}")
        os.mkdir(folder)
        for name in PLAY_FILES:
            shutil.copy(os.path.join(self.play_dir, name), folder)
        with open(os.path.join(folder, "trv.ini"), "wb") as f:
            f.write(TRV_INI)
        return folder

    def run_exit(self, pulse_pid, stop_server):
        """velmira-bench exit: after its sound, the sound server stopped (SIGSTOP) or left
        running, then the game's normal end. Returns (ns from the end of the teardown, the
        saves included, to the end of the process, {key: [values]})."""
        folder = self.fresh_play_folder()
        command = [os.path.join(self.bin_dir, "velmira-bench"), "exit"]
        proc = subprocess.Popen(command, cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        stopped = False
        try:
            lines = []
            for line in proc.stdout:
                lines.append(line)
                if line.strip() == b"sounded=1":
                    break
            else:
                sys.exit(f"velmira-bench exit: no sound\n{proc.stderr.read().decode(errors='replace')}")
            if stop_server:
                os.kill(pulse_pid, signal.SIGSTOP)
                stopped = True
            proc.stdin.write(b"\n")
            proc.stdin.flush()
            try:
                out, err = proc.communicate(timeout=60)
            except subprocess.TimeoutExpired:
                proc.kill()
                out, err = proc.communicate()
                sys.exit(f"velmira-bench exit: did not end (server {'stopped' if stop_server else 'running'})\n"
                         f"{err.decode(errors='replace')}")
            ended_ns = time.monotonic_ns()
        finally:
            if stopped:
                os.kill(pulse_pid, signal.SIGCONT)
        shutil.rmtree(folder, ignore_errors=True)
        if proc.returncode != 0:
            sys.exit(f"velmira-bench exit: exit code {proc.returncode}\n{err.decode(errors='replace')}")
        values = {}
        for line in b"".join(lines).decode().splitlines() + out.decode().splitlines():
            key, sep, value = line.partition("=")
            if sep:
                values.setdefault(key, []).append(int(value) if value.lstrip("-").isdigit() else value)
        return ended_ns - one(values, "saved_ns"), values

    def run(self, program, *args, timeout=180):
        """Runs one program in a fresh play folder; returns (spawn time, {key: [values]})."""
        folder = self.fresh_play_folder()
        command = [os.path.join(self.bin_dir, program), *map(str, args)]
        spawn_ns = time.monotonic_ns()
        proc = subprocess.Popen(command, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            out, err = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            out, err = proc.communicate()
            sys.exit(f"{' '.join(command)}: timed out\n{err.decode(errors='replace')}")
        shutil.rmtree(folder, ignore_errors=True)
        if proc.returncode != 0:
            sys.exit(f"{' '.join(command)}: exit code {proc.returncode}\n{err.decode(errors='replace')}")
        values = {}
        for line in out.decode().splitlines():
            key, sep, value = line.partition("=")
            if sep:
                values.setdefault(key, []).append(int(value) if value.lstrip("-").isdigit() else value)
        return spawn_ns, values


def check_sound(values, what):
    """A sound row counts only when a real server played it, on one device for the run."""
    driver = one(values, "audio_driver")
    wanted = os.environ.get("SDL_AUDIODRIVER", "")
    if driver != wanted:
        sys.exit(f"{what}: the sounds went to SDL's {driver!r} driver, not {wanted!r}")
    if one(values, "device_opens") != 1:
        sys.exit(f"{what}: the audio device was opened {one(values, 'device_opens')} times, not once")
    return one(values, "cut_short")


def cut_note(cut):
    # Sounds whose tail the server had not taken in time (dropped, not waited for).
    return f"; {cut} sounds cut short" if cut else ""


def one(values, key):
    return values[key][0]


class Row:
    """A benchmark's ratios against its target. A row whose two sides are a few milliseconds
    may state an absolute slack (slack_ns, with the sides' medians game_ns and base_ns): a miss
    of the ratio by less than that much time is the machine's noise, not the game's."""

    def __init__(self, name, ratios, target, unit, detail, slack_ns=None, game_ns=None, base_ns=None):
        self.name = name
        self.ratios = ratios
        self.target = target
        self.unit = unit
        self.detail = detail
        self.slack_ns, self.game_ns, self.base_ns = slack_ns, game_ns, base_ns

    def cells(self):
        if self.unit == "%":
            fmt = lambda r: f"{100 * r:.2f} %"
        else:
            fmt = lambda r: f"{r:.2f} x"
        med = statistics.median(self.ratios)
        if self.target is None:  # shown to read the other rows by, not a target
            target, met = "(info)", ""
        else:
            target = "<= " + fmt(self.target) + (f" + {ms(self.slack_ns)}" if self.slack_ns else "")
            met = "NO" if self.missed() else "yes" if med <= self.target else "yes (slack)"
        return [self.name, fmt(med), fmt(min(self.ratios)), fmt(max(self.ratios)), target, met, self.detail]

    def missed(self):
        if self.target is None or statistics.median(self.ratios) <= self.target:
            return False
        return not self.slack_ns or self.game_ns - self.target * self.base_ns > self.slack_ns


def ms(ns):
    return f"{ns / 1e6:.1f} ms"


def progress(text):
    print(text, file=sys.stderr, flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="folder of velmira-bench and the bare programs")
    parser.add_argument("--play", required=True, help="the build's play folder")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--startup-runs", type=int, default=15, help="start-up is short and noisy: more pairs")
    parser.add_argument("--drop-pairs", type=int, default=10)
    parser.add_argument("--idle-seconds", type=int, default=10)
    parser.add_argument("--extract-rounds", type=int, default=40)
    parser.add_argument("--presses", type=int, default=10)
    parser.add_argument("--only", default="", help="comma-separated: " + ",".join(ALL))
    args = parser.parse_args()
    selected = set(args.only.split(",")) if args.only else set(ALL)
    if selected - set(ALL):
        sys.exit(f"unknown benchmark: {', '.join(sorted(selected - set(ALL)))}")

    rows = []
    with tempfile.TemporaryDirectory(prefix="velmira-bench-") as work:
        r = Runner(args.bin, args.play, work)

        if "startup" in selected:
            progress(f"start-up and memory: {args.startup_runs} pairs")
            r.run("velmira-bench", "startup")  # warm the page cache for both programs
            r.run("bench-bare-window")
            times, cpus, mems, game_t, bare_t, game_c, bare_c, game_m, bare_m = ([] for _ in range(9))
            for _ in range(args.startup_runs):
                spawn, a = r.run("velmira-bench", "startup")
                ta, ca, ma = one(a, "frame_ns") - spawn, one(a, "cpu_ns"), one(a, "hwm_kb")
                spawn, b = r.run("bench-bare-window")
                tb, cb, mb = one(b, "frame_ns") - spawn, one(b, "cpu_ns"), one(b, "hwm_kb")
                times.append(ta / tb)
                cpus.append(ca / cb)
                mems.append(ma / mb)
                game_t.append(ta), bare_t.append(tb), game_c.append(ca), bare_c.append(cb)
                game_m.append(ma), bare_m.append(mb)
            rows.append(Row("start-up to first frame / bare window", times, 1.10, "x",
                            f"{ms(statistics.median(game_t))} / {ms(statistics.median(bare_t))}"))
            rows.append(Row("  its CPU time / bare window's", cpus, None, "x",
                            f"{ms(statistics.median(game_c))} / {ms(statistics.median(bare_c))}"))

        if "replay" in selected:
            progress(f"replay, speed 1, 9 discs: {args.runs} pairs")
            r.run("velmira-bench", "replay")
            r.run("bench-bare-replay")
            game, bare, game_c, bare_c = [], [], [], []
            for _ in range(args.runs):
                _, a = r.run("velmira-bench", "replay")
                if one(a, "moves") != 511:
                    sys.exit(f"the replay made {one(a, 'moves')} moves, not 511")
                _, b = r.run("bench-bare-replay")
                game.append(one(a, "replay_ns"))
                bare.append(one(b, "replay_ns"))
                game_c.append(one(a, "cpu_ns"))
                bare_c.append(one(b, "cpu_ns"))
            rows.append(Row("replay / timer floor 511 x 10 ms", [g / REPLAY_FLOOR_NS for g in game], 1.05, "x",
                            f"{ms(statistics.median(game))} / {ms(REPLAY_FLOOR_NS)}"))
            rows.append(Row("replay / bare replay program", [g / b for g, b in zip(game, bare)], 1.10, "x",
                            f"{ms(statistics.median(game))} / {ms(statistics.median(bare))}"))
            rows.append(Row("  its CPU time / bare replay's", [g / b for g, b in zip(game_c, bare_c)], None, "x",
                            f"{ms(statistics.median(game_c))} / {ms(statistics.median(bare_c))}"))

        if "drop" in selected:
            progress(f"drop: {args.runs} runs of {args.drop_pairs} pairs")
            ratios, drops, repaints = [], [], []
            for _ in range(args.runs):
                _, a = r.run("velmira-bench", "drop", args.drop_pairs)
                d, p = statistics.median(a["drop_ns"]), statistics.median(a["repaint_ns"])
                ratios.append(d / p)
                drops.append(d), repaints.append(p)
            rows.append(Row("drop to counter repainted / window repaint", ratios, 1.50, "x",
                            f"{ms(statistics.median(drops))} / {ms(statistics.median(repaints))}",
                            DROP_SLACK_NS, statistics.median(drops), statistics.median(repaints)))

        if "press" in selected:
            progress(f"press with sound ({os.environ.get('SDL_AUDIODRIVER')}): {args.runs} runs of {args.presses}")
            ratios, handler_ratios, presses, handlers, cut = [], [], [], [], 0
            for _ in range(args.runs):
                _, a = r.run("velmira-bench", "press", args.presses)
                cut += check_sound(a, "press")
                p, h = statistics.median(a["press_ns"]), statistics.median(a["pressed_ns"])
                click = one(a, "sound_ns")
                ratios.append(p / click)
                handler_ratios.append(h / click)
                presses.append(p), handlers.append(h)
            rows.append(Row("press to drag cursor, sound on / click's length", ratios, 1.10, "x",
                            f"{ms(statistics.median(presses))} / {ms(click)}{cut_note(cut)}"))
            rows.append(Row("  the press alone (pick-up sound) / click's length", handler_ratios, None, "x",
                            f"{ms(statistics.median(handlers))} / {ms(click)}"))

        if "dropsound" in selected:
            progress(f"drop with sound ({os.environ.get('SDL_AUDIODRIVER')}): {args.runs} runs of {args.drop_pairs} pairs")
            ratios, drops, cut = [], [], 0
            for _ in range(args.runs):
                _, a = r.run("velmira-bench", "dropsound", args.drop_pairs)
                cut += check_sound(a, "dropsound")
                d = statistics.median(a["drop_ns"])
                place = one(a, "sound_ns")
                ratios.append(d / place)
                drops.append(d)
            rows.append(Row("drop to counter repainted, sound on / placing sound's length", ratios, 1.10, "x",
                            f"{ms(statistics.median(drops))} / {ms(place)}{cut_note(cut)}"))

        if "replay2" in selected:
            progress(f"replay, speed 2, 5 discs, sound on ({os.environ.get('SDL_AUDIODRIVER')}): {args.runs} runs")
            ratios, times, cut = [], [], 0
            for _ in range(args.runs):
                _, a = r.run("velmira-bench", "replay2")
                cut += check_sound(a, "replay2")
                if one(a, "moves") != 31:
                    sys.exit(f"the replay made {one(a, 'moves')} moves, not 31")
                floor = 31 * max(SPEED2_NS, one(a, "sound_ns"))
                ratios.append(one(a, "replay_ns") / floor)
                times.append(one(a, "replay_ns"))
            rows.append(Row("replay \"&2\", 5 discs, sound on / 31 x max(200 ms, sound)", ratios, 1.05, "x",
                            f"{ms(statistics.median(times))} / {ms(floor)}{cut_note(cut)}"))

        if "startup" in selected:
            rows.append(Row("peak memory after start-up / bare window", mems, 1.15, "x",
                            f"{statistics.median(game_m) / 1024:.1f} MiB / {statistics.median(bare_m) / 1024:.1f} MiB"))

        if "idle" in selected:
            progress(f"idle: {args.runs} runs of {args.idle_seconds} s")
            ratios, cpus = [], []
            for _ in range(args.runs):
                _, a = r.run("velmira-bench", "idle", args.idle_seconds, timeout=args.idle_seconds + 120)
                ratios.append(one(a, "cpu_ns") / one(a, "wall_ns"))
                cpus.append(one(a, "cpu_ns"))
            rows.append(Row(f"idle CPU time / wall time ({args.idle_seconds} s)", ratios, 0.01, "%",
                            f"{ms(statistics.median(cpus))} / {args.idle_seconds} s"))
            # The same after one sound: the audio device stays open, paused, for the run.
            ratios, cpus = [], []
            for _ in range(args.runs):
                _, a = r.run("velmira-bench", "idlesound", args.idle_seconds, timeout=args.idle_seconds + 120)
                ratios.append(one(a, "cpu_ns") / one(a, "wall_ns"))
                cpus.append(one(a, "cpu_ns"))
            rows.append(Row(f"  the same after a sound, device open ({args.idle_seconds} s)", ratios, 0.01, "%",
                            f"{ms(statistics.median(cpus))} / {args.idle_seconds} s"))

        if "exit" in selected:
            pulse = os.environ.get("VELMIRA_BENCH_PULSE_PID", "")
            if not pulse.isdigit():
                sys.exit("exit: VELMIRA_BENCH_PULSE_PID (the sound server to stop) is not set; run bench/run.sh")
            # The end of a process is a few milliseconds of the kernel's work, as noisy as the
            # machine: twice the runs.
            progress(f"exit after a sound, server stopped against running: {2 * args.runs} runs")
            ratios, stalled, running, cut = [], [], [], 0
            for _ in range(2 * args.runs):
                s_ns, a = r.run_exit(int(pulse), True)
                cut += check_sound(a, "exit")
                b_ns, b = r.run_exit(int(pulse), False)
                cut += check_sound(b, "exit")
                ratios.append(s_ns / b_ns)
                stalled.append(s_ns), running.append(b_ns)
            rows.append(Row("exit after a sound, server stopped / server running", ratios, 1.10, "x",
                            f"{ms(statistics.median(stalled))} / {ms(statistics.median(running))}{cut_note(cut)}",
                            EXIT_SLACK_NS, statistics.median(stalled), statistics.median(running)))

        if "extract" in selected:
            progress(f"extraction: {args.runs} runs of {args.extract_rounds} rounds")
            ratios, unpacks, copies = [], [], []
            for _ in range(args.runs):
                _, a = r.run("velmira-bench", "extract", args.extract_rounds)
                u, c = statistics.median(a["unpack_ns"]), statistics.median(a["copy_ns"])
                ratios.append(u / c)
                unpacks.append(u), copies.append(c)
            rows.append(Row(f"extraction of all {one(a, 'members')} members / plain copy", ratios, 1.30, "x",
                            f"{ms(statistics.median(unpacks))} / {ms(statistics.median(copies))}"))

        if "peer" in selected:
            peer = shutil.which("sgt-fifteen") or "/usr/games/sgt-fifteen"
            progress(f"peer, {peer}: {args.startup_runs} pairs")
            times, mems, game_t, peer_t, game_m, peer_m = ([] for _ in range(6))
            game = os.path.join(args.bin, "velmira-bench")
            for k in range(args.startup_runs + 1):  # the first pair warms the page cache
                folder = r.fresh_play_folder()
                ta, ma = firstframe.first_frame([game, "show"], folder, keep_alive=True)
                shutil.rmtree(folder, ignore_errors=True)
                folder = r.fresh_play_folder()
                tb, mb = firstframe.first_frame([peer], folder)
                shutil.rmtree(folder, ignore_errors=True)
                if k == 0:
                    continue
                times.append(ta / tb), mems.append(ma / mb)
                game_t.append(ta), peer_t.append(tb), game_m.append(ma), peer_m.append(mb)
            rows.append(Row("peer: start-up to first frame / sgt-fifteen", times, None, "x",
                            f"{ms(statistics.median(game_t))} / {ms(statistics.median(peer_t))}"))
            rows.append(Row("peer: peak memory at first frame / sgt-fifteen", mems, None, "x",
                            f"{statistics.median(game_m) / 1024:.1f} MiB / {statistics.median(peer_m) / 1024:.1f} MiB"))

    header = ["benchmark", "median", "min", "max", "target", "met", "medians: game / baseline"]
    table = [header] + [row.cells() for row in rows]
    widths = [max(len(line[i]) for line in table) for i in range(len(header))]
    for k, line in enumerate(table):
        print("  ".join(cell.ljust(w) if i in (0, 6) else cell.rjust(w)
                        for i, (cell, w) in enumerate(zip(line, widths))).rstrip())
        if k == 0:
            print("  ".join("-" * w for w in widths))
    targets = [row for row in rows if row.target is not None]
    missed = [row.name for row in targets if row.missed()]
    print(f"\n{len(targets) - len(missed)} of {len(targets)} targets met", end="")
    print(f"; missed: {', '.join(missed)}" if missed else "")


if __name__ == "__main__":
    main()
