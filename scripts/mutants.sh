#!/usr/bin/env bash
# mutants.sh: the fault-injection run. Applies each one-line fault of tests/mutants.txt in turn,
# builds the fault's expected catcher alone and runs it, stopped at its first failed check; only
# when it misses are the other unit and window suites built and run (in parallel), and the fault
# taken back. A fault only the player-level tests see names its e2e test as catcher: the game is
# built and that test runs first. Fails when a fault survives, its text is not found exactly once,
# or it does not build.
# Workers (one more than the cores) take the faults in turn, the e2e catchers' first, each in a
# copy of the source tree with a build folder of its own, laid out as the checkout is: the copies
# build through the given build's compiler cache, so that their first build and each file taken
# back are cache hits. No e2e catcher runs twice at once. The copies are thrown away at the end: however the run ends
# (kill -9 too), the checkout never holds a fault.
# Usage: mutants.sh [build folder whose options the copies take] [fault list]; with
# VELMIRA_MUTANT_FILTER set, only the faults whose "file: rule" matches that extended regex;
# VELMIRA_MUTANT_JOBS sets the number of workers (default: the number of cores and one).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
given=$(cd "${1:-$root/build}" && pwd)
list=$(realpath "${2:-$root/tests/mutants.txt}")
# One worker more than the cores: an e2e catcher spends most of its time waiting on the display,
# the screen reader or the sound server, while the others compile.
jobs=${VELMIRA_MUTANT_JOBS:-$(($(nproc) + 1))}
work=$(mktemp -d "${TMPDIR:-/tmp}/velmira-mutants.XXXXXX")
# A test stopped at its first failure leaves its folders, some read-only: they lie in the
# workers' TMPDIRs under $work. Those are open to every user, as /tmp is, so that the tests that
# go on as another user keep their folders there too.
chmod 0711 "$work"
stopWorkers() {
  local pids
  pids=$(jobs -p)
  [ -n "$pids" ] && kill $pids 2>/dev/null
  wait 2>/dev/null
}
trap 'stopWorkers; chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
trap 'echo "mutants: interrupted; the checkout was never changed" >&2; exit 130' INT TERM HUP

[ -f "$given/CMakeCache.txt" ] || { echo "mutants: $given is not a configured build folder" >&2; exit 2; }
export QT_QPA_PLATFORM=offscreen

# Worker w's copy: the files git tracks and the new ones it does not ignore, as they are now. Its
# build folder lies where the given one lies in the checkout (build/ when it lies elsewhere):
# with the copy as the cache's base folder, the compiler sees the same relative paths and the
# objects of the given build are found in the cache.
case $given/ in
  "$root"/?*/) relativeBuild=${given#"$root"/} ;;
  *) relativeBuild=build ;;
esac
srcOf() { echo "$work/w$1/src"; }
buildOf() { echo "$work/w$1/src/$relativeBuild"; }
mkdir -p "$(srcOf 1)"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$(srcOf 1)" ||
  { echo "mutants: cannot copy the source tree (a git checkout is needed)" >&2; exit 2; }
for ((w = 2; w <= jobs; w++)); do
  mkdir -p "$work/w$w" && cp -a "$(srcOf 1)" "$(srcOf "$w")"
done
cached() { sed -n "s/^$1:[A-Z]*=//p" "$given/CMakeCache.txt"; }
# The flags too: build.sh's default build has no build type and the package's flags.
# The linking is not cached: each fault links its catcher, gold does it in half the time.
linker=$(cached CMAKE_EXE_LINKER_FLAGS)
command -v ld.gold >/dev/null && linker+=" -fuse-ld=gold"
options=(-G "$(cached CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)" -DVELMIRA_WERROR="$(cached VELMIRA_WERROR)"
  -DCMAKE_CXX_FLAGS="$(cached CMAKE_CXX_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$linker")
for launcher in CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER; do
  value=$(cached $launcher)
  [ -n "$value" ] && options+=("-D$launcher=$value")
done
for ((w = 1; w <= jobs; w++)); do
  mkdir -p "$(buildOf "$w")" "$work/w$w/tmp"
  chmod 1777 "$work/w$w/tmp"
  if ! cmake -S "$(srcOf "$w")" -B "$(buildOf "$w")" "${options[@]}" >"$work/configure.log" 2>&1; then
    cat "$work/configure.log" >&2
    echo "mutants: the copy does not configure" >&2
    exit 2
  fi
done

# One folder per fault: rule, file, catcher, find, replace.
python3 - "$list" "$work" "${VELMIRA_MUTANT_FILTER:-}" <<'PY' || exit 2
import os, re, sys
faults, block = [], {}
for number, line in enumerate(open(sys.argv[1], encoding="utf-8"), 1):
    line = line.rstrip("\n")
    if line.startswith("#"):
        continue
    if not line.strip():
        if block:
            faults.append(block)
        block = {}
        continue
    key, sep, value = line.partition(": ")
    if not sep or key not in ("rule", "file", "catcher", "find", "replace") or key in block:
        sys.exit(f"mutants: {sys.argv[1]}:{number}: not a 'key: value' line of a fault")
    block[key] = value
if block:
    faults.append(block)
chosen = []
for i, fault in enumerate(faults, 1):
    missing = {"rule", "file", "catcher", "find", "replace"} - fault.keys()
    if missing:
        sys.exit(f"mutants: fault {i} lacks {', '.join(sorted(missing))}")
    if sys.argv[3] and not re.search(sys.argv[3], f"{fault['file']}: {fault['rule']}"):
        continue
    chosen.append(fault)
# The order the workers take them in: the e2e catchers' faults first, the longest to run, and
# those of one e2e test apart, as they wait for each other; then the rest as listed.
seen, order = {}, []
for fault in chosen:
    if fault["catcher"].startswith("e2e."):
        seen[fault["catcher"]] = seen.get(fault["catcher"], 0) + 1
        order.append((0, seen[fault["catcher"]]))
    else:
        order.append((1, 0))
ranked = [fault for _, _, fault in sorted(zip(order, range(len(chosen)), chosen))]
for number, fault in enumerate(ranked, 1):
    os.makedirs(f"{sys.argv[2]}/{number:03}")
    for key, value in fault.items():
        with open(f"{sys.argv[2]}/{number:03}/{key}", "w", encoding="utf-8") as f:
            f.write(value)
if not chosen:
    sys.exit("mutants: no fault matches the filter")
PY

# The unit and window suites, and the program each runs (a target of the same name; one program
# may serve two tests).
declare -A programOf=()
suites=()
while IFS=$'\t' read -r name program; do
  suites+=("$name")
  programOf[$name]=$program
done < <(cd "$(buildOf 1)" && ctest -N -LE e2e | sed -n 's/^ *Test *#[0-9]*: *//p' | python3 -c '
import glob, os, re, sys
# What each test runs, from the test files CMake wrote (before anything is built).
program = {}
for path in glob.glob("**/CTestTestfile.cmake", recursive=True):
    for name, command in re.findall(r"^add_test\(\[=\[(.*?)\]=\] \"([^\"]*)\"", open(path).read(), re.M):
        program[name] = os.path.basename(command)
for name in sys.stdin.read().split():
    print(name + "\t" + program.get(name, name))')
((${#suites[@]})) || { echo "mutants: no unit or window tests in the copy's build" >&2; exit 2; }
mapfile -t programs < <(printf '%s\n' "${programOf[@]}" | sort -u)
# An e2e test runs the game itself.
programFor() {
  case $1 in
    e2e.*) echo velmira ;;
    *) echo "${programOf[$1]:-$1}" ;;
  esac
}

# Runs tests (an extended regex of names, ctest in parallel); on a failure prints the first
# failed check. A unit or window test is stopped at its first failed check: the rest of its
# suite cannot un-catch the fault. A test that hangs fails after $limit seconds (its process
# group killed), as it would in CI, only sooner.
limit=${VELMIRA_MUTANT_TIMEOUT:-120}
cat >"$work/runtest.py" <<'PY'
import json, os, re, signal, subprocess, sys, threading
build, names, limit, log, early = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4], sys.argv[5] == "1"
functions = sys.argv[6:]
check = re.compile(r"^(\d+): (FAIL!|QFATAL)")
started = re.compile(r"^\s*Start\s+(\d+): (\S+)")
ended = re.compile(r"Test\s+#(\d+): (\S+) \.*\**(Failed|Subprocess|Timeout|Exception|Not Run)")
if functions:
    # One test's named functions alone: its program run as ctest runs it, with those as arguments.
    tests = json.loads(subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, capture_output=True, text=True,
                                      check=True).stdout)["tests"]
    test = next((t for t in tests if t["name"] == names), None)
    if test is None:  # nothing ran, nothing caught: the whole test runs next
        open(log, "w").write(f"no test {names} to run its functions alone\n")
        sys.exit(0)
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    env = dict(os.environ, **dict(v.split("=", 1) for v in properties.get("ENVIRONMENT", [])))
    ctest = subprocess.Popen(test["command"] + functions, cwd=properties.get("WORKING_DIRECTORY", build), env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    check = re.compile(r"^()(FAIL!|QFATAL)")
    started = re.compile(r"^()$")
    name = {"": names}
else:
    ctest = subprocess.Popen(["ctest", "-R", names, "-V", "-j", str(os.cpu_count() or 1)], cwd=build,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
def stop():
    try:
        os.killpg(ctest.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
overdue = threading.Event()
timer = threading.Timer(limit, lambda: (overdue.set(), stop()))
timer.start()
name = {} if not functions else name
culprit = None
with open(log, "wb") as out:
    for line in ctest.stdout:
        out.write(line)
        text = line.decode("utf-8", "replace")
        if m := started.match(text):
            name[m[1]] = m[2]
        elif (m := ended.search(text)) and culprit is None:
            culprit = m[2]
        elif (m := check.match(text)) and culprit is None:
            culprit = name.get(m[1], "?")
            if early:
                stop()
                break
    ctest.stdout.close()
rc = ctest.wait()
timer.cancel()
stop()  # whatever the suite left running
if overdue.is_set() and culprit is None:
    culprit = "?"
    with open(log, "a") as out:
        out.write(f"Timeout: killed after {limit:g} s\n")
if culprit is None and rc != 0:
    culprit = names if functions else "?"
# A function the test no longer has catches nothing: the whole test runs next.
if functions and re.search(rb"Unknown test function|Function not found", open(log, "rb").read()):
    culprit = None
with open(log + ".name", "w") as out:
    out.write(culprit or "")
sys.exit(0 if culprit is None else 1)
PY
# With functions after the names (one unit or window test's name, not a pattern), runs only
# those functions of that test.
runTests() {
  local log=$here/test.log early=1
  [[ $1 == *e2e.* ]] && early=0
  if python3 "$work/runtest.py" "$build" "$1" "$limit" "$log" "$early" "${@:2}"; then
    return 0
  fi
  grep -m1 -E 'FAIL!|QFATAL|^[0-9]*: AssertionError|Timeout|Subprocess aborted|Exception' "$log" | sed 's/^[0-9]*: //; s/^/        /' | cut -c1-160 ||
    echo "        (no check named: timed out or crashed)"
  return 1
}
# The test that failed in the last runTests.
failedTest() { cat "$here/test.log.name"; }
anchored() {
  local IFS='|'
  echo "^($*)\$"
}

# One worker: builds its copy, then takes the faults no other worker has taken (a fault is taken
# by making its "taken" folder), one at a time. Each fault's outcome goes to its "outcome" file
# (caught, survived or broken) and its line to the output, whole.
worker() {
  local w=$1 dir rule file catcher functions begun built by report current=""
  here=$work/w$w src=$(srcOf "$w") build=$(buildOf "$w")
  export TMPDIR=$here/tmp CCACHE_BASEDIR=$src
  # Takes the fault back in the copy; the next build there rebuilds what it touched.
  restore() {
    if [ -n "$current" ]; then
      cp "$here/original" "$src/$current"
      current=""
    fi
  }
  local began=$SECONDS
  if ! cmake --build "$build" -j "$(nproc)" --target "${programs[@]}" >"$here/build.log" 2>&1; then
    tail -20 "$here/build.log" >&2
    echo "mutants: copy $w does not build before any fault" >&2
    return 2
  fi
  echo "mutants: copy $w built in $((SECONDS - began)) s"
  # A fault whose e2e catcher runs in another worker is left for later, not waited for. The lock
  # is the worker's own: no program it starts holds it.
  local pending=1 lock=""
  unlock() {
    if [ -n "$lock" ]; then
      exec {lock}>&-
      lock=""
    fi
  }
  while ((pending)); do
    pending=0
    for dir in "$work"/[0-9]*; do
      [ -e "$dir/taken" ] && continue
      rule=$(cat "$dir/rule") file=$(cat "$dir/file") catcher=$(cat "$dir/catcher")
      # "catcher: <test> [function...]": the test, and the functions of it that catch the fault.
      read -r catcher functions <<<"$catcher"
      read -r -a functions <<<"$functions"
      lock=""
      if [[ $catcher == e2e.* ]]; then
        exec {lock}>"$work/$catcher.lock"
        if ! flock -n "$lock"; then
          unlock
          pending=1
          continue
        fi
      fi
      if ! mkdir "$dir/taken" 2>/dev/null; then
        unlock
        continue
      fi
      begun=$SECONDS
      if ! cp -p "$src/$file" "$here/original" 2>/dev/null; then
        echo "NOT FOUND  $file: no such file ($rule)"
        echo broken >"$dir/outcome"
        unlock
        continue
      fi
      current=$file
      if ! python3 - "$src/$file" "$dir/find" "$dir/replace" <<'PY'; then
import sys
path, find, replace = sys.argv[1], open(sys.argv[2], encoding="utf-8").read(), open(sys.argv[3], encoding="utf-8").read()
text = open(path, encoding="utf-8").read()
if text.count(find) != 1:
      sys.exit(1)
open(path, "w", encoding="utf-8").write(text.replace(find, replace))
PY
        restore
        echo "NOT FOUND  $file: the text is not there exactly once ($rule)"
        echo broken >"$dir/outcome"
        unlock
        continue
      fi
      by=""
      if ! cmake --build "$build" -j "$(nproc)" --target "$(programFor "$catcher")" >"$here/build.log" 2>&1; then
        restore
        echo "NO BUILD   $file: the fault does not compile ($rule)"$'\n'"$(tail -5 "$here/build.log" | sed 's/^/        /')"
        echo broken >"$dir/outcome"
        unlock
        continue
      fi
      built=$SECONDS
      # An e2e test never runs twice at once: two sessions of the same desktop test could meet.
      # A unit or window catcher's functions named after it run first, alone.
      local fails=0
      case $catcher in
        e2e.*) report=$(runTests "$(anchored "$catcher")" {lock}>&-) || fails=1 ;;
        *)
          if ((${#functions[@]})); then
            report=$(runTests "$catcher" "${functions[@]}") || fails=1
          fi
          if ((!fails)); then
            report=$(runTests "$(anchored "$catcher")") || fails=1
          fi
          ;;
      esac
      if ((fails)); then
        by=$catcher
      else
        cmake --build "$build" -j "$(nproc)" --target "${programs[@]}" >"$here/build.log" 2>&1
        local others=() t
        for t in "${suites[@]}"; do
          [ "$t" = "$catcher" ] || others+=("$t")
        done
        if ! report=$(runTests "$(anchored "${others[@]}")"); then by="$(failedTest) (listed catcher: $catcher)"; fi
      fi
      restore
      unlock
      if [ -n "$by" ]; then
        echo "caught     $rule  -- by $by  [$((SECONDS - begun)) s: build $((built - begun)), tests $((SECONDS - built))]"$'\n'"$report"
        echo caught >"$dir/outcome"
      else
        echo "SURVIVED   $rule  ($file)  [$((SECONDS - begun)) s]"
        echo survived >"$dir/outcome"
      fi
    done
    ((pending)) && sleep 1
  done
  return 0
}

started=$SECONDS
pids=()
for ((w = 1; w <= jobs; w++)); do
  worker "$w" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
((failed)) && { echo "mutants: a copy did not build" >&2; exit 2; }

count() { cat "$work"/[0-9]*/outcome 2>/dev/null | grep -cx "$1"; }
caught=$(count caught) survived=$(count survived) broken=$(count broken)
untried=0
for dir in "$work"/[0-9]*; do
  [ -f "$dir/outcome" ] || untried=$((untried + 1))
done
echo "mutants: $caught caught, $survived survived, $broken not applicable, in $((SECONDS - started)) s with $jobs workers"
[ "$untried" -eq 0 ] || { echo "mutants: $untried faults were never tried" >&2; exit 2; }
[ "$survived" -eq 0 ] && [ "$broken" -eq 0 ]
