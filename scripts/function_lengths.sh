#!/bin/sh
# Lists the functions longer than LIMIT lines (default 80) in the given C and C++ files, longest
# first: length, file:line, name (with its class, if any). A function's length runs from the line
# of its name to its closing brace, as universal-ctags reports them (line: and end:); a lambda is
# counted inside the function that holds it, never on its own.
#
#   scripts/function_lengths.sh [LIMIT] FILES...     e.g. scripts/function_lengths.sh numerics/*/*.cpp
#
# Prints nothing when every function is short enough; the exit status is always 0 (a listing,
# not a check).
set -eu

limit=80
case ${1:-} in
  '' | *[!0-9]*) ;;
  *)
    limit=$1
    shift
    ;;
esac
if [ $# -eq 0 ]; then
  echo "usage: $0 [LIMIT] FILES..." >&2
  exit 0
fi
echo "functions over $limit lines in $# files:" >&2
ctags --fields=+nesK --kinds-c++=f --kinds-c=f -o - "$@" 2>/dev/null |
  awk -F'\t' -v limit="$limit" '
    $1 !~ /^__anon/ {
      first = 0; last = 0; owner = ""
      for (k = 4; k <= NF; ++k) {
        if ($k ~ /^line:/) first = substr($k, 6)
        else if ($k ~ /^end:/) last = substr($k, 5)
        else if ($k ~ /^(class|struct|union):/) { owner = $k; sub(/^[a-z]*:/, "", owner); sub(/.*::/, "", owner) }
      }
      if (last && last - first + 1 > limit)
        printf "%d %s:%d %s%s\n", last - first + 1, $2, first, owner == "" ? "" : owner "::", $1
    }' |
  sort -k1,1nr -k2,2 || true
exit 0
