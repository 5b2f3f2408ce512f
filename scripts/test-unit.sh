#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Unit and pseudo-terminal tests, under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the product as built for the bench: two
# steps, with the result lines of scripts/steps.sh.
set -u
cd "$(dirname "$0")/.."
TIER=unit
. scripts/lib.sh

ensure_build_tools || skip "the build tools cannot be installed"
# kvt7report's JUnit XML is read back by a JUnit parser.
ensure_packages python3-junitparser || skip "python3-junitparser cannot be installed"
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DKVT7_SANITIZE=ON >/dev/null || stop build "cmake could not configure build-test"
cmake --build build-test -j2 >/dev/null || { cmake --build build-test -j1 2>&1 | tail -40; stop build "see the errors above"; }
(cd build-test && ctest --output-on-failure -j2 --timeout 120) || problem "ctest: see the failures above"
# The soak's own tally (runs over random card faults, and mismatches).
grep -h '^soak: ' build-test/Testing/Temporary/LastTest.log
step_end "GoogleTest under ASan and UBSan (ctest)"

# The product itself, on this machine (which has no card).
build_linux || stop "build for the bench" "build/ could not be built"
status=0
output=$(build/kvt7test </dev/null) || status=$?
echo "kvt7test here: exit $status: $output"
[ "$status" -eq 0 ] || problem "exit $status"
step_end "kvt7test as built for the bench, on this machine: exit 0"
tally
