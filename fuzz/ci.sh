#!/bin/bash
# ci.sh: the bounded fuzzing run of CI: every harness for 20 seconds.
exec "$(dirname "$0")/run.sh" 20
