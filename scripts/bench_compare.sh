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
# REPETITIONS repetitions (default 5) in random interleaving, and JSON output. The table gives,
# a case, the median before and after over all rounds' repetitions, their ratio (after over
# before, cases beyond 1.05 marked) and the lowest and highest ratio of one round's medians,
# which shows how far a single round can be trusted.
#
# One run of every case (no repetitions) takes about 200 s on an idle machine of this kind: the
# whole bench at the defaults costs about 2 x 7 x 5 x 200 s, so pick a FILTER.
# Environment: REPETITIONS (5), MIN_TIME (--benchmark_min_time, e.g. 0.1s; the bench's default
# unless set), JOBS (6), WORK (a folder to keep everything in; by default a temporary one).
set -eu

if [ $# -lt 2 ] || [ $# -gt 4 ]; then
  echo "usage: $0 BEFORE AFTER [FILTER] [ROUNDS]" >&2
  exit 2
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
filter=${3:-.}
rounds=${4:-7}
repetitions=${REPETITIONS:-5}
jobs=${JOBS:-6}
keep_work=${WORK:+yes}
work=${WORK:-$(mktemp -d /tmp/bench_compare.XXXXXX)}
mkdir -p "$work"
worktrees=()

cleanup() {
  for tree in "${worktrees[@]}"; do
    git -C "$repo" worktree remove --force "$tree" 2>/dev/null || rm -rf "$tree"
  done
  git -C "$repo" worktree prune
  if [ -z "$keep_work" ]; then rm -rf "$work"; fi
}
trap cleanup EXIT

say() { echo "== $*"; }

declare -A src
for side in before after; do
  what=$([ "$side" = before ] && echo "$1" || echo "$2")
  if [ -d "$what" ]; then
    src[$side]=$(cd "$what" && pwd)
    say "$side: the folder ${src[$side]} as it is"
  else
    rev=$(git -C "$repo" rev-parse --verify "$what^{commit}")
    src[$side]="$work/$side-src"
    say "$side: $what ($rev) in ${src[$side]}"
    git -C "$repo" worktree add --detach --quiet "${src[$side]}" "$rev"
    worktrees+=("${src[$side]}")
  fi
done

for side in before after; do
  say "building ocfem_bench from ${src[$side]} in $work/$side"
  cmake -S "${src[$side]}" -B "$work/$side" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DOCFEM_BUILD_TESTS=OFF -DOCFEM_BUILD_EXAMPLES=OFF -DOCFEM_BUILD_FUZZ=OFF \
    >"$work/$side.configure.log"
  cmake --build "$work/$side" -j "$jobs" --target ocfem_bench >"$work/$side.build.log"
done

options=(--benchmark_filter="$filter" --benchmark_repetitions="$repetitions"
  --benchmark_enable_random_interleaving=true --benchmark_out_format=json)
if [ -n "${MIN_TIME:-}" ]; then options+=(--benchmark_min_time="$MIN_TIME"); fi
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


print(f"| case | median before | median after | after / before | one round's ratio |")
print("|---|---|---|---|---|")
ratios = []
for name in order:
    every = {s: [t for times, _ in runs[s] for t in times.get(name, [])] for s in runs}
    if not every["before"] or not every["after"]:
        side = "after" if every["after"] else "before"
        print(f"| {name} | {shown(statistics.median(every['before']), units[name]) if every['before'] else '-'} "
              f"| {shown(statistics.median(every['after']), units[name]) if every['after'] else '-'} | - | - |")
        continue
    before, after = statistics.median(every["before"]), statistics.median(every["after"])
    ratio = after / before
    ratios.append(ratio)
    per_round = [statistics.median(a[0][name]) / statistics.median(b[0][name])
                 for a, b in zip(runs["after"], runs["before"]) if name in a[0] and name in b[0]]
    mark = f"**{ratio:.3f}** (beyond 1.05)" if ratio > 1.05 else f"{ratio:.3f}"
    print(f"| {name} | {shown(before, units[name])} | {shown(after, units[name])} | {mark} "
          f"| {min(per_round):.3f} .. {max(per_round):.3f} |")
if ratios:
    beyond = sum(1 for r in ratios if r > 1.05)
    print(f"\n{len(ratios)} cases: ratio {min(ratios):.3f} .. {max(ratios):.3f}, median "
          f"{statistics.median(ratios):.3f}; {beyond} beyond 1.05")
EOF
if [ -n "$keep_work" ]; then say "everything is kept in $work"; fi
