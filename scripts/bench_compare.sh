#!/bin/bash
# Times two builds of the benchmarks against each other on the same machine, at the same time.
#
#   scripts/bench_compare.sh BEFORE AFTER [FILTER] [ROUNDS]
#
# BEFORE and AFTER are git revisions, or source folders taken as they are (uncommitted edits
# included). Each is built in /tmp (a git worktree for a revision), Release as the project
# builds by default, ocfem_bench alone (it needs Google Benchmark, libbenchmark-dev). The two
# binaries then run in turn ROUNDS times (default 7; the one that starts alternates from round
# to round), each run with the same --benchmark_filter (FILTER, default: every case),
# REPETITIONS repetitions (default 2) in random interleaving, --benchmark_min_time MIN_TIME
# (default 0.2 s a repetition) and JSON output. The table gives, a case, the median before and
# after over all rounds' repetitions, their ratio (after over before, cases beyond 1.05 marked)
# the lowest and highest ratio of one round's medians, which shows how far a single round can
# be trusted, and the ratio of the fastest repetitions: other work on the machine only ever
# slows a run down, so the fastest repetition is the one least disturbed, a second opinion
# where the medians disagree with it.
#
# On a shared machine many short rounds beat a few long ones: the load of other work comes and
# goes in bursts of minutes, and only rounds that alternate faster than that cancel it. Two
# revisions that are the same measured 0.986 .. 0.998 in 12 rounds of 2 repetitions at 0.2 s,
# but 1.08 .. 1.37 in 6 rounds of 3 repetitions at the bench's default 0.5 s; at the defaults,
# 46 cases of a revision against itself, with six other builds running, gave medians 0.71 ..
# 1.23 and fastest repetitions 0.92 .. 1.06. One run of every case takes about 80 s at 0.2 s
# (200 s at 0.5 s), so the defaults cost about half an hour for all of them: pick a FILTER.
# Environment: REPETITIONS (2), MIN_TIME (0.2), JOBS (6), WORK (a folder to keep everything in;
# by default a temporary one, removed at the end).
set -eu

if [ $# -lt 2 ] || [ $# -gt 4 ]; then
  echo "usage: $0 BEFORE AFTER [FILTER] [ROUNDS]" >&2
  exit 2
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
filter=${3:-.}
rounds=${4:-7}
repetitions=${REPETITIONS:-2}
min_time=${MIN_TIME:-0.2}
jobs=${JOBS:-6}
work_prefix=/tmp/bench_compare
# shellcheck source=scripts/two_revisions.sh
. "$repo/scripts/two_revisions.sh"

take_sources "$1" "$2"
for side in before after; do
  build "${src[$side]}" "$work/$side" \
    "-DOCFEM_BUILD_TESTS=OFF -DOCFEM_BUILD_EXAMPLES=OFF -DOCFEM_BUILD_FUZZ=OFF" ocfem_bench
  if [ ! -x "$work/$side/bin/ocfem_bench" ]; then
    say "no ocfem_bench in $work/$side (Google Benchmark missing? apt-get install libbenchmark-dev)" >&2
    exit 2
  fi
done

options=(--benchmark_filter="$filter" --benchmark_repetitions="$repetitions"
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

/usr/bin/python3 - "$work" "$rounds" <<'EOF'
import json
import statistics
import sys

work, rounds = sys.argv[1], int(sys.argv[2])
SCALE = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def read(side, round_):
    """The repetitions' real times (ns) by case, and each case's unit, of one run."""
    with open(f"{work}/{side}.{round_}.json") as f:
        data = json.load(f)
    times, units = {}, {}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
            continue
        name = b.get("run_name", b["name"])
        times.setdefault(name, []).append(b["real_time"] * SCALE[b["time_unit"]])
        units[name] = b["time_unit"]
    return times, units


runs = {side: [read(side, r) for r in range(1, rounds + 1)] for side in ("before", "after")}
order, units = [], {}
for side in ("before", "after"):
    for times, u in runs[side]:
        for name in times:
            if name not in units:
                order.append(name)
            units.setdefault(name, u[name])


def shown(ns, unit):
    return f"{ns / SCALE[unit]:.4g} {unit}"


def case_order(name):
    """By family, then by the arguments as numbers."""
    parts = name.split("/")
    return [parts[0]] + [int(p) if p.isdigit() else p for p in parts[1:]]


order.sort(key=case_order)
print("| case | median before | median after | after / before | one round's ratio | fastest after / fastest before |")
print("|---|---|---|---|---|---|")
ratios, fastest_ratios = [], []
for name in order:
    every = {s: [t for times, _ in runs[s] for t in times.get(name, [])] for s in runs}
    if not every["before"] or not every["after"]:
        side = "after" if every["after"] else "before"
        print(f"| {name} | {shown(statistics.median(every['before']), units[name]) if every['before'] else '-'} "
              f"| {shown(statistics.median(every['after']), units[name]) if every['after'] else '-'} | - | - | - |")
        continue
    before, after = statistics.median(every["before"]), statistics.median(every["after"])
    ratio = after / before
    ratios.append(ratio)
    per_round = [statistics.median(a[0][name]) / statistics.median(b[0][name])
                 for a, b in zip(runs["after"], runs["before"]) if name in a[0] and name in b[0]]
    mark = f"**{ratio:.3f}** (beyond 1.05)" if ratio > 1.05 else f"{ratio:.3f}"
    fastest = min(every["after"]) / min(every["before"])
    fastest_ratios.append(fastest)
    print(f"| {name} | {shown(before, units[name])} | {shown(after, units[name])} | {mark} "
          f"| {min(per_round):.3f} .. {max(per_round):.3f} | {fastest:.3f} |")
if ratios:
    beyond = sum(1 for r in ratios if r > 1.05)
    print(f"\n{len(ratios)} cases: ratio of medians {min(ratios):.3f} .. {max(ratios):.3f}, median "
          f"{statistics.median(ratios):.3f}, {beyond} beyond 1.05; ratio of the fastest "
          f"{min(fastest_ratios):.3f} .. {max(fastest_ratios):.3f}, "
          f"{sum(1 for r in fastest_ratios if r > 1.05)} beyond 1.05")
EOF
