#!/bin/sh
# Instructions per frame of every case of the engine frame benchmark, counted
# by callgrind inside PlayFrame only (world set-up excluded), each frame in a
# dump of its own. Two figures a case: the mean of the first FIRST frames
# (default 4), and the mean of the STEADY frames after them (default 64), the
# frame a game settles into. The bench's shots drift half a pixel a frame
# across 32-pixel cells, so its frames' cost repeats every 64 frames: STEADY
# is best a whole number of such cycles.
#   bench/frame_instructions.sh [BENCH_BINARY] [CASE_REGEX]
# Prints a line a case: its name, the first frames' and a steady frame's
# millions of instructions.
BENCH=${1:-build/release/bench/bench_engine_frame_bench}
FILTER=${2:-.}
FIRST=${FIRST:-4}
STEADY=${STEADY:-64}
FRAMES=$((FIRST + STEADY))
if [ ! -x "$BENCH" ]; then
  echo "$BENCH: no such program (build it: cmake --build --preset release --target bench_engine_frame_bench)" >&2
  exit 1
fi
if ! command -v valgrind >/dev/null 2>&1; then
  echo "valgrind is not installed" >&2
  exit 1
fi
OUT=$(mktemp -d)
status=0
for name in $(BRINDLE_FRAME_ITERATIONS=$FRAMES "$BENCH" --benchmark_list_tests | grep -E -- "$FILTER"); do
  rm -f "$OUT"/cg.out*
  # Every call of PlayFrame ends a dump: cg.out.1 holds the first frame.
  BRINDLE_FRAME_ITERATIONS=$FRAMES valgrind --tool=callgrind --callgrind-out-file="$OUT/cg.out" \
    --toggle-collect='PlayFrame(cPlayWorld*)' --dump-after='PlayFrame(cPlayWorld*)' \
    "$BENCH" --benchmark_filter="^$name\$" >/dev/null 2>&1 || {
    echo "$name: the run failed" >&2
    status=1
    continue
  }
  # The dumps in frame order (their names hold no space).
  counted=0 files=""
  while [ -e "$OUT/cg.out.$((counted + 1))" ]; do
    counted=$((counted + 1))
    files="$files $OUT/cg.out.$counted"
  done
  if [ "$counted" -ne "$FRAMES" ]; then
    echo "$name: $counted frames counted of $FRAMES" >&2
    status=1
    continue
  fi
  awk -v name="$name" -v first="$FIRST" -v steady="$STEADY" '
    FNR == 1 { frame++ }
    /^(summary|totals):/ { v[frame] = $2 }
    END {
      for (f = 1; f <= first + steady; f++) if (f <= first) a += v[f]; else b += v[f]
      printf "%-45s %8.2f %8.2f M instructions per frame\n", name, a / first / 1e6, b / steady / 1e6
    }' $files
done
rm -rf "$OUT"
exit $status
