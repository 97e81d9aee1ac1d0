#!/bin/bash
# Compares the bits of every output of two builds of the library, mode by mode and method by
# method, and lists the outputs that moved.
#
#   scripts/compare_bits.sh BEFORE AFTER
#
# BEFORE and AFTER are git revisions, or source folders taken as they are (uncommitted edits
# included). Each is built in /tmp (a git worktree for a revision), Release as the project
# builds by default, the library alone. The measuring program, node_set_sweep --hash, is built
# once from this checkout and loads each library in turn (OCFEM_SWEEP_LIBRARY), on two fixed
# populations: the sweep's small elements with every "Boundary" and "Symmetry", and large ones
# (n up to 1500: the general and threaded paths). It prints "identical" or "DIFFERS" a mode and
# method; where outputs differ, the two builds' digests (one hash an output) name them, their
# values are dumped and compared, and scripts/zeros_truth.py lists each moved value with its
# distance in ulps (and, for the zeros of "FULL", the distance of both values to the truth).
#
# Environment: SMALL_SETS (default 4000), LARGE_SETS (150), SEED (19), KEEP_KEYS (outputs
# dumped a population, mode and method, default 300), JOBS (6), WORK (a folder to keep
# everything in; by default a temporary one, removed at the end).
# Exit status: 0 when every hash is the same, 1 when some differ, 2 on a failure.
set -eu

if [ $# -ne 2 ]; then
  echo "usage: $0 BEFORE AFTER (git revisions or source folders)" >&2
  exit 2
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
small_sets=${SMALL_SETS:-4000}
large_sets=${LARGE_SETS:-150}
seed=${SEED:-19}
keep_keys=${KEEP_KEYS:-300}
jobs=${JOBS:-6}
work_prefix=/tmp/compare_bits
# shellcheck source=scripts/two_revisions.sh
. "$repo/scripts/two_revisions.sh"

library_in() { find "$1" -name 'libocfem_sivra.so' -print -quit; }

take_sources "$1" "$2"
common="-DOCFEM_BUILD_EXAMPLES=OFF -DOCFEM_BUILD_BENCH=OFF -DOCFEM_BUILD_FUZZ=OFF"
build "$repo" "$work/tools" "$common -DOCFEM_BUILD_TESTS=ON" node_set_sweep
sweep="$work/tools/bin/node_set_sweep"
for side in before after; do
  build "${src[$side]}" "$work/$side" "$common -DOCFEM_BUILD_TESTS=OFF" ocfem_sivra
done

# One population on both libraries: the hash lines and a digest each.
run() {
  local side=$1 population=$2 sets=$3
  shift 3
  local start=$SECONDS
  OCFEM_SWEEP_LIBRARY=$(library_in "$work/$side") "$sweep" --hash "$@" "$sets" "$seed" \
    --digest "$work/$side.$population.digest" >"$work/$side.$population.hashes"
  say "$side, $population population ($sets sets, seed $seed): $((SECONDS - start)) s"
}

differs=0
compare() {
  local population=$1 sets=$2
  shift 2
  run before "$population" "$sets" "$@"
  run after "$population" "$sets" "$@"
  say "$population population: hashes a mode and method"
  paste -d ' ' "$work/before.$population.hashes" "$work/after.$population.hashes" |
    awk 'NR == 1 { print "  " $1 " " $2 " " $3 " " $4 " " $5; next }
         { same = $3 == $10 && $5 == $12 && $7 == $14
           printf "  %-8s %-25s %s %s outputs %s failed %s\n", $1, $2, same ? "identical" : "DIFFERS",
                  $3, $5, $7
           if (!same) printf "  %-8s %-25s          after %s outputs %s failed %s\n", "", "", $10, $12, $14 }'
  if cmp -s "$work/before.$population.hashes" "$work/after.$population.hashes"; then return; fi
  differs=1
  # The outputs whose digests differ (or that one build has and the other not), at most
  # keep_keys a mode and method.
  # Both digests list the same outputs in the same order unless a parameter's answer changed:
  # read in step, and only where the outputs themselves differ, by diff.
  if ! awk -v other="$work/after.$population.digest" '
      function key(line,   f) { split(line, f, " "); return f[1] " " f[2] " " f[3] " " f[4] " " \
                                 f[5] " " f[6] " " f[7] " " f[8] " " f[9] }
      { if ((getline line < other) <= 0) exit 3
        if (key($0) != key(line)) exit 3
        if ($0 != line) print key($0) }
      END { if ((getline line < other) > 0) exit 3 }' \
      "$work/before.$population.digest" >"$work/$population.moved"; then
    diff "$work/before.$population.digest" "$work/after.$population.digest" |
      awk '/^[<>] / { key = $2; for (k = 3; k <= 10; ++k) key = key " " $k; print key }' |
      awk '!seen[$0]++' >"$work/$population.moved" || true
  fi
  say "$population population: $(wc -l <"$work/$population.moved") outputs differ"
  awk '{ print $1, $8 }' "$work/$population.moved" | sort | uniq -c | sed 's/^/  /'
  awk -v keep="$keep_keys" '++n[$1 " " $8] <= keep' "$work/$population.moved" >"$work/$population.keys"
  for side in before after; do
    OCFEM_SWEEP_LIBRARY=$(library_in "$work/$side") "$sweep" --hash "$@" "$sets" "$seed" \
      --keys "$work/$population.keys" --dump "$work/$side.$population.dump" >/dev/null
  done
  say "$population population: the moved values (first $keep_keys outputs a mode and method)"
  # Value lines: key (9 fields), index, value; answer lines: key, status=S, message.
  awk 'function entry(   k, key) { key = $1; for (k = 2; k <= 9; ++k) key = key " " $k
                                  if ($10 ~ /^status=/) { text = $10 ":"
                                    for (k = 11; k <= NF; ++k) text = text (k > 11 ? "_" : "") $k
                                    return key " answer\t" text }
                                  return key " " $10 "\t" $11 }
       NR == FNR { split(entry(), p, "\t"); was[p[1]] = p[2]; next }
       { split(entry(), p, "\t"); if (!(p[1] in was)) print p[1], "(none)", p[2]
         else if (was[p[1]] != p[2]) print p[1], was[p[1]], p[2] }' \
    "$work/before.$population.dump" "$work/after.$population.dump" >"$work/$population.values"
  /usr/bin/python3 "$repo/scripts/zeros_truth.py" <"$work/$population.values"
}

compare small "$small_sets"
compare large "$large_sets" --large
if [ "$differs" = 0 ]; then say "every hash is the same"; else say "some hashes differ"; fi
exit "$differs"
