#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
# Usage: scripts/install-deps.sh [extra packages...]
set -euo pipefail

# libabsl-dev brings the hash containers that the benchmarks compare against;
# pkg-config is what README's installing commands use; clang compiles the
# header in the compile-time refusal tests; gdb and python3 check the
# debugger views.
packages=(cmake g++ ninja-build libgtest-dev libgmock-dev libbenchmark-dev binutils libabsl-dev
  pkg-config clang gdb python3 "$@")
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
    || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
# With recommended packages: Wine's were installed that way wherever the
# Windows suite was tried.
"${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
