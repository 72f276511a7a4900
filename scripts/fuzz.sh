#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan, in build-fuzz/) and runs
# them, by default all four side by side, then prints one line per target:
# executions, coverage (libFuzzer's cov: and ft:), corpus size and findings
# (crash, leak, timeout and out-of-memory files).
#
#   scripts/fuzz.sh [--seconds N | --runs N] [--workers N] [--serial] [--dir DIR] [TARGET...]
#
#   --seconds N   run each target for N seconds (default 60)
#   --runs N      run each target for N executions instead
#   --workers N   N processes per target (libFuzzer's fork mode)
#   --serial      one target after the other instead of side by side
#   --dir DIR     build folder (default build-fuzz; a long run may take its
#                 own, so that rebuilding build-fuzz meanwhile cannot touch it)
#   TARGET        saved_model, checkpoint_index, checkpoint_parts, checkpoint_node
#                 (default: all)
#
# Each target runs with its own bounds (limits_of below): the longest input,
# and libFuzzer's -rss_limit_mb, -malloc_limit_mb and -timeout, so that an
# input whose memory or time blows up is a finding like a crash.
#
# The corpus of each target grows in DIR/fuzz/corpus/TARGET across runs; the
# build writes the seeds to DIR/fuzz/seeds/TARGET. Findings of this run land
# in DIR/fuzz/findings/TARGET, logs in DIR/fuzz/logs. Coverage is measured at
# the end by replaying the corpus, the same way with and without workers.
# Replay a finding: DIR/bin/TARGET_fuzzer FILE. Exits non-zero when any
# target found something. Installs what it needs first (scripts/setup.sh).
set -euo pipefail
# The whole script is one block, read before it runs: editing the file while
# a long run is under way cannot change what the run does next.
{
root=$(cd "$(dirname "$0")/.." && pwd)

all_targets=(saved_model checkpoint_index checkpoint_parts checkpoint_node)
limit=(-max_total_time=60)
workers=1
serial=0
dir="$root/build-fuzz"
targets=()
usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) [ $# -ge 2 ] || usage; limit=(-max_total_time="$2"); shift 2 ;;
    --runs) [ $# -ge 2 ] || usage; limit=(-runs="$2"); shift 2 ;;
    --workers)
      [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || { echo "fuzz.sh: --workers takes a count of 1 or more" >&2; exit 2; }
      workers=$2; shift 2 ;;
    --serial) serial=1; shift ;;
    --dir) [ $# -ge 2 ] || usage; dir=$(realpath -m "$2"); shift 2 ;;
    -h|--help) usage ;;
    -*) usage ;;
    *)
      [[ " ${all_targets[*]} " == *" $1 "* ]] || { echo "fuzz.sh: no target $1" >&2; exit 2; }
      targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

"$root/scripts/setup.sh"
CXX=clang++-14 cmake -S "$root" -B "$dir" -DCMAKE_CXX_COMPILER=clang++-14 \
  -DPELGRIN_FUZZ=ON -DPELGRIN_SANITIZE=ON >/dev/null
cmake --build "$dir" --target pelgrin_fuzzers -j "$(nproc)"

out="$dir/fuzz"
mkdir -p "$out/logs"
# The inputs' files live on tmpfs when there is one; each fuzzer makes its own
# folder inside, and the whole run folder goes at the end.
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
work=$(mktemp -d "$shm/pelgrin-fuzz-run.XXXXXX")
# Stopped, it lets the fuzzers (which get the signal too) end before the
# folder goes.
trap 'rm -rf "$work"' EXIT
trap 'trap - INT TERM; wait; exit 130' INT TERM

# Bounds of one target: the longest input (long enough for the input to
# reach the case that each target exists for), and the memory and time that
# one input may take. An input that needs more is a finding: a blow-up, not
# a slow machine. The memory bounds leave room for what the legitimate
# output of the longest input costs under the sanitizers.
limits_of() {
  case "$1" in
    saved_model)      echo -max_len=1048576 -rss_limit_mb=3072 -malloc_limit_mb=1024 -timeout=25 ;;
    checkpoint_index) echo -max_len=2097152 -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=25 ;;
    checkpoint_parts) echo -max_len=1048576 -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=25 ;;
    checkpoint_node)  echo -max_len=4096 -rss_limit_mb=1024 -malloc_limit_mb=512 -timeout=25 ;;
  esac
}

run_target() {
  local target=$1
  local findings="$out/findings/$target"
  rm -rf "$findings"
  mkdir -p "$out/corpus/$target" "$findings"
  local bounds
  read -r -a bounds <<<"$(limits_of "$target")"
  local args=("${limit[@]}" "${bounds[@]}" -artifact_prefix="$findings/" -print_final_stats=1)
  [ "$workers" -gt 1 ] && args+=(-fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  [ -f "$root/fuzz/$target.dict" ] && args+=(-dict="$root/fuzz/$target.dict")
  (cd "$findings" && TMPDIR="$work" "$dir/bin/${target}_fuzzer" "${args[@]}" \
    "$out/corpus/$target" "$out/seeds/$target") >"$out/logs/$target.log" 2>&1 || true
}

if [ "$serial" -eq 1 ]; then
  for target in "${targets[@]}"; do run_target "$target"; done
else
  pids=()
  for target in "${targets[@]}"; do run_target "$target" & pids+=($!); done
  for pid in "${pids[@]}"; do wait "$pid"; done
fi

# One line per target: executions from its log (the final statistics, or in
# fork mode the last status line), coverage and corpus from a replay of the
# corpus, findings from the findings folder.
status=0
for target in "${targets[@]}"; do
  log="$out/logs/$target.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: //p' "$log" | tail -n 1)
  [ -n "$execs" ] || execs=$(sed -n 's/^#\([0-9]*\).* cov: .*/\1/p' "$log" | tail -n 1)
  read -r -a bounds <<<"$(limits_of "$target")"
  replay=$(cd "$out/findings/$target" && TMPDIR="$work" "$dir/bin/${target}_fuzzer" -runs=0 "${bounds[@]}" \
    "$out/corpus/$target" 2>&1 | grep -E '^#[0-9]+[[:space:]]+INITED' | tail -n 1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$replay")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$replay")
  corpus=$(find "$out/corpus/$target" -type f | wc -l)
  found=$(find "$out/findings/$target" -type f \
    \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  printf '%-17s execs %10s  cov %6s  ft %6s  corpus %6s  findings %s\n' \
    "$target" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$corpus" "$found"
  if [ "$found" -ne 0 ] || [ -z "$execs" ] || [ -z "$replay" ]; then
    status=1
    find "$out/findings/$target" -type f \
      \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) -printf '  %p\n'
    [ -n "$execs" ] && [ -n "$replay" ] || echo "  the run or its replay failed: see $log"
  fi
done
exit "$status"
}
