#!/usr/bin/env bash
# Runs the README's command blocks (```sh) as a reader meets them: in a fresh clone, in order,
# each as written, in a shell of its own from the clone's top folder. Stops at the first block
# that fails; prints each block's time and the total.
#   scripts/readme_commands.sh [REPOSITORY [FOLDER]]  clone REPOSITORY (default: this one) into
#                                                     FOLDER (default: a new temporary folder)
#                                                     and run the blocks there
#   scripts/readme_commands.sh --list [README]        print the blocks, each followed by a line
#                                                     "#### end of block K", and run nothing
#   scripts/readme_commands.sh --check [README]       check that every block is valid shell
# The clone takes the repository's committed state (HEAD): commit before running it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

# blocks README: the ```sh blocks, separated by NUL bytes.
blocks() {
  awk '
    /^```sh$/ { inside = 1; text = ""; next }
    /^```/ && inside { inside = 0; printf "%s%c", text, 0; next }
    inside { text = text $0 "\n" }
  ' "$1"
}

# strict BLOCK: the block with each command (its continuation lines joined) made to stop the
# block when it fails, a && chain included (which bash -e lets pass).
strict() {
  printf '%s' "$1" | awk '
    { command = command $0 "\n" }
    !/\\$/ { printf "{\n%s} || exit $?\n", command; command = "" }
  '
}

case "${1:-}" in
  --list)
    k=0
    while IFS= read -r -d '' block; do
      k=$((k + 1))
      printf '%s#### end of block %d\n' "$block" "$k"
    done < <(blocks "${2:-$here/README.md}")
    exit 0
    ;;
  --check)
    k=0
    while IFS= read -r -d '' block; do
      k=$((k + 1))
      if ! bash -n -c "$(strict "$block")" 2>/dev/null; then
        echo "block $k is not valid shell:" >&2
        printf '%s' "$block" >&2
        exit 1
      fi
    done < <(blocks "${2:-$here/README.md}")
    [ "$k" -gt 0 ] || { echo "no command blocks" >&2; exit 1; }
    echo "$k command blocks, all valid shell"
    exit 0
    ;;
esac

repository="${1:-$here}"
folder="${2:-$(mktemp -d)/ocfem_sivra}"
[ ! -e "$folder" ] || { echo "$folder exists: give a folder that does not" >&2; exit 2; }
git clone --quiet "$repository" "$folder"
cd "$folder"
echo "fresh clone of $repository at $(git rev-parse --short HEAD) in $folder"

k=0
start=$SECONDS
while IFS= read -r -d '' block; do
  k=$((k + 1))
  printf '\n=== block %d\n%s' "$k" "$block"
  began=$SECONDS
  # The block reads nothing from this loop's input.
  if ! bash -o pipefail -c "$(strict "$block")" </dev/null; then
    echo "=== block $k FAILED after $((SECONDS - began)) s" >&2
    exit 1
  fi
  echo "=== block $k passed in $((SECONDS - began)) s"
done < <(blocks README.md)
echo
echo "all $k blocks passed in $((SECONDS - start)) s"
