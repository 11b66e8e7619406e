#!/usr/bin/env bash
# Builds the codec's libFuzzer target with clang (outside the CMake build, which uses g++) and
# runs it. Usage: tests/plugin/fuzz/run_fuzz.sh [seconds=180] [work dir=build-codec-fuzz]
# The corpus stays in the work dir, so later runs go on from where earlier ones stopped.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
seconds="${1:-180}"
work="${2:-$root/build-codec-fuzz}"
mkdir -p "$work/corpus" "$work/seeds" "$work/findings"

# Same lock as scripts/build: one compile at a time on this machine.
(
  flock 9
  clang++ -std=c++20 -O1 -g -Wall -Wextra -Wpedantic -Werror \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root/plugins/codec" \
    "$root/plugins/codec/method_codec.cpp" "$root/tests/plugin/fuzz/method_codec_fuzz.cpp" \
    -o "$work/method_codec_fuzz"
) 9>/tmp/aerolux-build.lock

# A few well-formed messages to start from: a call, the three replies, a value of every type.
seed() { printf "$2" >"$work/seeds/$1"; }
seed call '\x05\x12getPlatformVersion\x00'
seed call_args '\x05\x01m\x08\x02\x05\x01a\x07\x02\x03\x02\x04\x00\x00\x00\x00\x00\x00\xf0\x3f\x03\x7f\x06\x02\x00\xff'
seed success '\x00\x05\x0bWindows 10+'
seed error '\x01\x05\x04code\x05\x03msg\x00'
seed error_null '\x01\x05\x01c\x00\x07\x01\x01'
seed not_implemented '\x02'
seed value '\x07\x05\x00\x01\x02\x03\x81\x01\x05\x03\xc3\xa4x'

cd "$work"
./method_codec_fuzz -max_total_time="$seconds" -max_len=4096 -malloc_limit_mb=256 \
  -print_final_stats=1 -artifact_prefix="$work/findings/" corpus seeds
