# Sourced by scripts/test: builds that compile beside the tests at the lowest
# priority, so they take only the time the tests leave (while a player waits
# on its window or its timer) and the tests run as they would alone. Each
# runs in a process group of its own, so a run that ends early stops it whole.
#
# beside_start LOG CMD [ARG...]: starts CMD, its output in LOG; sets
#   beside_pid to its process id (its group's too).
# beside_wait PID LOG WHAT: waits for it and returns its status; a failure
#   prints LOG's errors and "WHAT failed (see LOG)".
# beside_stop [PID...]: ends those of them that still run, each whole.

beside_start() {
  local log=$1
  shift
  # Its own session is its own scheduling group where the kernel groups by
  # session (autogroup): the group's nice value is set too, or the build
  # would take its share of the cores whatever its own nice value. (The
  # kernel refuses a second change within 100 ms but to root: tried 5 times.)
  setsid bash -c '[[ -e /proc/self/autogroup ]] && for try in 1 2 3 4 5; do echo 19 2>/dev/null >/proc/self/autogroup && break; sleep 0.1; done
    exec nice -n 19 "$@"' beside "$@" >"$log" 2>&1 &
  beside_pid=$!
}

beside_wait() {
  local pid=$1 log=$2 what=$3 status=0
  wait "$pid" || status=$?
  if ((status != 0)); then
    grep -E -B2 -A12 "error|FAILED" "$log" | head -n 60
    echo "$what failed (see $log)" >&2
  fi
  return "$status"
}

beside_stop() {
  local pid
  for pid in "$@"; do
    kill -- "-$pid" 2>/dev/null || true
  done
}
