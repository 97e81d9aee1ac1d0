#!/usr/bin/python3
"""Pools the repetitions of several before / after runs of ocfem_bench into one table.

    scripts/bench_pool.py KIND:RUN.json ... | apart:BEFORE.json,AFTER.json ...

Each run is the bench's JSON output (--benchmark_out) with the "Before_" twins of
OCFEM_BENCH_BEFORE. KIND says which library each name ran on:
  after   the plain names on AFTER, the "Before_" twins on BEFORE (the usual orientation);
  before  swapped: the plain names on BEFORE, the twins on AFTER;
  control both on BEFORE (two copies of one library): the ratio plain / twin is what identical
          code shows on this machine, the yardstick for the others;
  apart   one round of two bench binaries run one after the other, each on its own build's
          library (bench_compare.sh --alternate): the plain names of BEFORE.json against those
          of AFTER.json, every case the two share.
Rounds that swap the orientation cancel whatever favours one of the two registrations. Each
round's ratio of medians compares repetitions interleaved under the same load; the verdict is
the median of the rounds' ratios (beyond 1.05 marked), beside the lowest and highest of them,
the medians of all rounds' repetitions pooled, the ratio of the fastest repetitions, and the
control's median where there is one. Each round is a process of its own, which lays out both
libraries and their heaps anew (address-space randomisation): one layout can slow one case of
one library by 1.2-1.8x for a whole round, and pooled medians jump where a round moves every
repetition to another level (a 10 ns clock step on a 170 ns workload), so that neither the
pooled medians nor a mean of the rounds is the verdict.
The paired cases (Paired_*) time the library's workload and its yardstick in turns and keep
each iteration's times in vectors; their real time carries that bookkeeping and the yardstick,
so that they are compared on their counter first_us, the library's part alone.
"""
import json
import statistics
import sys
from collections import defaultdict

SCALE = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
PREFIX = "Before_"
LIMIT = 1.05
PART = "first_us"  # the paired cases' time of the library's workload, in microseconds


def read(path):
    """The repetitions' real times (ns) of one run: {name: [..]} for the plain names and twins."""
    with open(path) as f:
        data = json.load(f)
    plain, twin, units = defaultdict(list), defaultdict(list), {}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
            continue
        name = b.get("run_name", b["name"])
        side = plain
        if name.startswith(PREFIX):
            name, side = name[len(PREFIX):], twin
        if PART in b:
            side[name].append(b[PART] * SCALE["us"])
            units[name] = "us"
        else:
            side[name].append(b["real_time"] * SCALE[b["time_unit"]])
            units[name] = b["time_unit"]
    return plain, twin, units


def case_order(name):
    """By family, then by the arguments as numbers."""
    parts = name.split("/")
    return [parts[0]] + [int(p) if p.isdigit() else p for p in parts[1:]]


def shown(ns, unit):
    return f"{ns / SCALE[unit]:.4g} {unit}"


def main(args):
    pooled = {"before": defaultdict(list), "after": defaultdict(list)}
    round_ratios, control_ratios, units = defaultdict(list), defaultdict(list), {}
    for arg in args:
        kind, path = arg.split(":", 1)
        if kind == "apart":
            before_path, after_path = path.split(",", 1)
            twin, _, u = read(before_path)
            plain, _, more = read(after_path)
            u.update(more)
            kind = "after"
        else:
            plain, twin, u = read(path)
        units.update(u)
        for name in set(plain) & set(twin):
            if kind == "control":
                control_ratios[name].append(statistics.median(plain[name]) / statistics.median(twin[name]))
                continue
            after, before = (plain, twin) if kind == "after" else (twin, plain)
            pooled["after"][name] += after[name]
            pooled["before"][name] += before[name]
            round_ratios[name].append(statistics.median(after[name]) / statistics.median(before[name]))
    names = sorted(set(pooled["after"]) | set(control_ratios), key=case_order)
    parts = {name for name in names if name.startswith("Paired_")}
    print("| case | repetitions | median before (pooled) | median after (pooled) "
          "| after / before (rounds' median) | one round's ratio "
          "| fastest after / fastest before | identical code (control rounds' median) |")
    print("|---|---|---|---|---|---|---|---|")
    ratios, beyond = [], []
    for name in names:
        same = f"{statistics.median(control_ratios[name]):.3f}" if control_ratios[name] else "-"
        after, before = pooled["after"][name], pooled["before"][name]
        if not after:
            print(f"| {name} | - | - | - | - | - | - | {same} |")
            continue
        ratio = statistics.median(round_ratios[name])
        ratios.append(ratio)
        if ratio > LIMIT:
            beyond.append(f"{name} {ratio:.3f}")
        mark = f"**{ratio:.3f}** (beyond {LIMIT})" if ratio > LIMIT else f"{ratio:.3f}"
        spread = round_ratios[name]
        label = f"{name} ({PART})" if name in parts else name
        print(f"| {label} | {len(before)} / {len(after)} | {shown(statistics.median(before), units[name])} "
              f"| {shown(statistics.median(after), units[name])} | {mark} "
              f"| {min(spread):.3f} .. {max(spread):.3f} | {min(after) / min(before):.3f} | {same} |")
    if ratios:
        rounds = max(len(r) for r in round_ratios.values())
        controls = max((len(r) for r in control_ratios.values()), default=0)
        print(f"\n{rounds} round{'s' if rounds != 1 else ''}, {controls} control round"
              f"{'s' if controls != 1 else ''}.")
        print(f"{len(ratios)} cases: after / before {min(ratios):.3f} .. {max(ratios):.3f}, median "
              f"{statistics.median(ratios):.3f}; beyond {LIMIT}: {', '.join(beyond) or 'none'}")
    same = [statistics.median(control_ratios[n]) for n in names if control_ratios[n]]
    if same:
        print(f"identical code ({len(same)} cases): {min(same):.3f} .. {max(same):.3f}, "
              f"{sum(1 for r in same if r > LIMIT or r < 1 / LIMIT)} beyond 1.05 either way")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1:])
