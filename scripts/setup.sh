#!/usr/bin/env bash
# Installs the Debian packages that building and testing pelgrin need.
# Idempotent: when every package is present it changes nothing and asks no registry.
set -euo pipefail

# Build: cmake, make and g++; the schema and its checker: protoc and Python's
# protobuf package (also read by the real-file comparison); the module's
# libraries; the tests and pelgrin-bench; the fuzzers: clang with its runtimes.
packages=(
  cmake g++ make
  libprotobuf-dev protobuf-compiler python3-protobuf
  libleveldb-dev libsnappy-dev
  libboost-dev
  libgtest-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ "${#missing[@]}" -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
