#!/usr/bin/env bash
# The order check on a small tree with one include of each kind it must refuse (up the order,
# sideways, into the tests, and a CMake path out of its folder) beside includes it must let
# through (down the order, inside a folder, the one allowed sideways include, Qt); then on the
# real sources, which must be in order.
#   check_layers_test.sh <source root>
set -uo pipefail
source_root="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
check="$source_root/scripts/check-layers"
failed=0

output="$("$check" "$here/fixtures/tree")"
rc=$?
if [ $rc -ne 1 ]; then
  echo "the check of the fixture tree ended with $rc, not 1"
  failed=1
fi
if ! diff -u "$here/fixtures/expected.txt" <(sort <<<"$output"); then
  echo "the check named other lines than expected (above: - expected, + named)"
  failed=1
fi

if ! "$check" "$source_root"; then
  echo "the sources are out of order (above)"
  failed=1
fi
exit $failed
