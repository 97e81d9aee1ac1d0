#!/usr/bin/env bash
# Installs, from Debian's packages, what building and testing needs and the machine lacks.
#   scripts/deps.sh          the build, the tests and the examples
#   scripts/deps.sh --all    also the fuzzer, valgrind, the Windows cross build and what the
#                            developer scripts use (universal-ctags, python3-mpmath)
set -euo pipefail
packages=(cmake ninja-build g++ gfortran libgtest-dev googletest libeigen3-dev libbenchmark-dev
          binutils libcli11-dev libgsl-dev libboost-dev pkg-config python3-matplotlib
          python3-numpy python3-scipy python3-pytest)
if [ "${1:-}" = "--all" ]; then
  packages+=(clang libfuzzer-14-dev libclang-rt-14-dev valgrind mingw-w64 wine wine64
             clang-format icoutils universal-ctags python3-mpmath)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >&2
