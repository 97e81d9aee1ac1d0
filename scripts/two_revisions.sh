# shellcheck shell=bash disable=SC2154 # repo, work_prefix and jobs come from the script that sources this
# What compare_bits.sh and bench_compare.sh share, sourced by both (bash): the work folder and
# its cleanup, the two source folders, and a Release build of given targets.
#
# Before sourcing: repo (this checkout), work_prefix (e.g. /tmp/compare_bits), jobs. After it:
# work (WORK, or a temporary folder removed at the end), src[before], src[after] once
# take_sources BEFORE AFTER has run; the worktrees it adds are removed at exit.

keep_work=${WORK:+yes}
work=${WORK:-$(mktemp -d "$work_prefix.XXXXXX")}
mkdir -p "$work"
worktrees=()
declare -A src

cleanup() {
  for tree in "${worktrees[@]}"; do
    git -C "$repo" worktree remove --force "$tree" 2>/dev/null || rm -rf "$tree"
  done
  git -C "$repo" worktree prune
  if [ -z "$keep_work" ]; then rm -rf "$work"; else say "everything is kept in $work"; fi
}
trap cleanup EXIT

say() { echo "== $*"; }

# src[before] and src[after]: a folder as it is (uncommitted edits included), a revision in a
# worktree of its own under the work folder.
take_sources() {
  local side what rev
  for side in before after; do
    if [ "$side" = before ]; then what=$1; else what=$2; fi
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
}

# build SOURCE FOLDER CMAKE-OPTIONS TARGETS...: a Release build (the project's default type) of
# the targets, with the configure and build logs beside the folder; their ends on a failure.
build() {
  local source=$1 dir=$2 options=$3
  shift 3
  say "building $* from $source in $dir"
  # shellcheck disable=SC2086 # the options are words
  if ! cmake -S "$source" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release $options \
    >"$dir.configure.log" 2>&1 ||
    ! cmake --build "$dir" -j "$jobs" --target "$@" >"$dir.build.log" 2>&1; then
    tail -n 30 "$dir.configure.log" "$dir.build.log" 2>/dev/null >&2
    say "the build in $dir failed" >&2
    exit 2
  fi
}
