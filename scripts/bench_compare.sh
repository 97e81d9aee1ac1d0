#!/bin/bash
# Times two builds of the plug-in against each other on the same machine, at the same time.
#
#   scripts/bench_compare.sh [--alternate] BEFORE AFTER [FILTER] [ROUNDS]
#
# BEFORE and AFTER are git revisions, or source folders taken as they are (uncommitted edits
# included). Each is built in /tmp (a git worktree for a revision), Release as the project
# builds by default.
#
# By default: the plug-in alone at BEFORE and at AFTER, and ocfem_bench from this checkout (it
# needs Google Benchmark, libbenchmark-dev), which drives AFTER's library (OCFEM_BENCH_PLUGIN)
# and registers every case that drives the plug-in a second time as "Before_<case>" on BEFORE's
# (OCFEM_BENCH_BEFORE). One run with --benchmark_filter FILTER (default: every case; a leading ^
# is widened to the Before_ twins), REPETITIONS repetitions (default 31) in random interleaving
# and --benchmark_min_time MIN_TIME (default 0.03 s) then mixes the two libraries' repetitions
# under the same load, and scripts/bench_pool.py gives each twin's median before and after and
# their ratio (after over before, beyond 1.05 marked). The kernel-only cases (the static
# numerics, plain order, peers) are this checkout's, not compared.
#
# ROUNDS (default 1) such runs alternate which library the twins drive, so that nothing that
# favours one registration stays on one side; CONTROL=yes adds after each round a run of BEFORE
# against a copy of itself (what identical code shows); TASKSET=CPUS pins every run (taskset
# -c). bench_pool.py then sets the rounds side by side, judged on the median of their
# ratios. On a shared machine one run is not enough: the same library built twice, 39 cases
# with six other builds on the machine, gave medians 0.73 .. 1.43 (12 beyond 1.05) in 15
# repetitions at 0.1 s, 0.81 .. 1.18 (3 beyond) in 31 at 0.03 s, 0.88 .. 1.14 (9 beyond) in 61
# at 0.01 s; and the median of 4 control rounds of 61 at 0.015 s, pinned, 0.81 .. 1.15 over 92
# cases. Cases of a few milliseconds run one or two iterations a repetition at such times,
# their first use of an element's buffers among them: give them MIN_TIME 0.2.
#
# --alternate: the old way, two whole bench binaries (BEFORE's and AFTER's) in turn ROUNDS
# times (default 7; the one that starts alternates), REPETITIONS (default 2) interleaved
# repetitions each, every case the two benches share, in bench_pool.py's table. It swings more (identical code up to 1.2x, with other
# builds on the machine) but works where AFTER's bench cannot load BEFORE's library.
# Environment: REPETITIONS, MIN_TIME (0.2 with --alternate), CONTROL, TASKSET, JOBS (6), WORK (a folder to keep
# everything in; by default a temporary one, removed at the end).
set -eu

alternate=
if [ "${1:-}" = --alternate ]; then
  alternate=yes
  shift
fi
if [ $# -lt 2 ] || [ $# -gt 4 ]; then
  echo "usage: $0 [--alternate] BEFORE AFTER [FILTER] [ROUNDS]" >&2
  exit 2
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
filter=${3:-.}
rounds=${4:-}
if [ -z "$rounds" ]; then if [ -n "$alternate" ]; then rounds=7; else rounds=1; fi; fi
jobs=${JOBS:-6}
work_prefix=/tmp/bench_compare
lean="-DOCFEM_BUILD_TESTS=OFF -DOCFEM_BUILD_EXAMPLES=OFF -DOCFEM_BUILD_FUZZ=OFF"
# shellcheck source=scripts/two_revisions.sh
. "$repo/scripts/two_revisions.sh"

need_bench() {
  if [ ! -x "$1/bin/ocfem_bench" ]; then
    say "no ocfem_bench in $1 (Google Benchmark missing? apt-get install libbenchmark-dev)" >&2
    exit 2
  fi
}

# ROUNDS runs of this checkout's bench on both libraries: the rounds alternate which library the
# "Before_" twins drive, CONTROL=yes adds after each round one with BEFORE against a copy of
# itself, and bench_pool.py makes the table of all rounds.
one_run() {
  local repetitions=${REPETITIONS:-31} min_time=${MIN_TIME:-0.03} side start round
  for side in before after; do
    build "${src[$side]}" "$work/$side" "$lean" ocfem_sivra
  done
  build "$repo" "$work/bench" "$lean" ocfem_bench
  need_bench "$work/bench"
  if [ "${CONTROL:-}" = yes ]; then  # another path: loaded apart
    cp "$work/before/bin/libocfem_sivra.so" "$work/before-copy.so"
  fi
  case $filter in ^*) filter="^(Before_)?(${filter#^})" ;; esac
  local options=(--benchmark_filter="$filter" --benchmark_repetitions="$repetitions"
    --benchmark_enable_random_interleaving=true --benchmark_min_time="$min_time"
    --benchmark_out_format=json)
  local pin=()
  if [ -n "${TASKSET:-}" ]; then pin=(taskset -c "$TASKSET"); fi
  say "${pin[*]} ocfem_bench ${options[*]}, $rounds round(s)"
  local before=$work/before/bin/libocfem_sivra.so after=$work/after/bin/libocfem_sivra.so
  local pooled=()
  for round in $(seq 1 "$rounds"); do
    if [ $((round % 2)) = 1 ]; then
      bench_round "after.$round" "$after" "$before"
    else
      bench_round "before.$round" "$before" "$after"
    fi
    if [ "${CONTROL:-}" = yes ]; then bench_round "control.$round" "$work/before-copy.so" "$before"; fi
  done
  /usr/bin/python3 "$repo/scripts/bench_pool.py" "${pooled[@]}"
}

# bench_round KIND.ROUND PLUGIN BEFORE: one run, the plain names on PLUGIN and the twins on
# BEFORE (one_run's options and pin), its JSON added to one_run's pooled list.
bench_round() {
  local tag=$1 start=$SECONDS
  OCFEM_BENCH_PLUGIN="$2" OCFEM_BENCH_BEFORE="$3" "${pin[@]}" "$work/bench/bin/ocfem_bench" \
    "${options[@]}" --benchmark_out="$work/$tag.json" >"$work/$tag.log" 2>&1
  say "$tag: $((SECONDS - start)) s"
  if ! grep -q '^Before / after' "$work/$tag.log"; then
    tail -n 20 "$work/$tag.log" >&2
    say "no before / after table in $work/$tag.log" >&2
    exit 2
  fi
  pooled+=("${tag%%.*}:$work/$tag.json")
}

# Both benches in alternating rounds, then the table of all rounds.
alternate_runs() {
  local repetitions=${REPETITIONS:-2} min_time=${MIN_TIME:-0.2} side round order start
  for side in before after; do
    build "${src[$side]}" "$work/$side" "$lean" ocfem_bench
    need_bench "$work/$side"
  done
  local options=(--benchmark_filter="$filter" --benchmark_repetitions="$repetitions"
    --benchmark_enable_random_interleaving=true --benchmark_min_time="$min_time"
    --benchmark_out_format=json)
  say "ocfem_bench ${options[*]}, $rounds rounds"
  for round in $(seq 1 "$rounds"); do
    if [ $((round % 2)) = 1 ]; then order="before after"; else order="after before"; fi
    for side in $order; do
      start=$SECONDS
      "$work/$side/bin/ocfem_bench" "${options[@]}" --benchmark_out="$work/$side.$round.json" \
        >"$work/$side.$round.log" 2>&1
      say "round $round, $side: $((SECONDS - start)) s"
    done
  done
  alternate_table
}

# The table of every round: each round's two runs, pooled by bench_pool.py.
alternate_table() {
  local round rounds_apart=()
  for round in $(seq 1 "$rounds"); do
    rounds_apart+=("apart:$work/before.$round.json,$work/after.$round.json")
  done
  /usr/bin/python3 "$repo/scripts/bench_pool.py" "${rounds_apart[@]}"
}

take_sources "$1" "$2"
if [ -z "$alternate" ]; then one_run; else alternate_runs; fi
