#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer) with the benchmarks, and runs every test with
# ctest: the GoogleTest suites and each benchmark once (no timing checked), so
# none rots or crashes unseen. Then builds the readers' fuzz targets in the
# fuzz configuration (clang, libFuzzer and both sanitizers, the README's) and
# runs each over its whole seed corpus and a few seconds beyond.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages "${TEST_PACKAGES[@]}"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# The build keeps line tables only (all a sanitizer report needs) and compiles
# the test and benchmark code without optimisation; the engine's libraries,
# which they drive, stay at -O1. The fuzz targets are left to the fuzz build.
BUILD="$ROOT/build/test"
configure_and_build "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
  -DENGINE_TEST_CODE_FLAGS=-O0 -DENGINE_UNITY_TESTS=ON -DENGINE_UNITY_LIBRARIES=ON \
  -DENGINE_SANITIZE=ON -DENGINE_BUILD_TESTS=ON -DENGINE_BUILD_BENCH=ON -DENGINE_FUZZ_REPLAY=OFF
cd "$BUILD"
# No entry may hold the run forever: one that has not ended after 15 minutes
# (the slowest take a few minutes on two cores) is killed and reported.
ctest --output-on-failure -j "$(job_count)" --timeout 900

# The fuzz configuration builds only the readers' libraries and the targets;
# its options are the README's. Each target then runs every input of its
# corpus and fuzzes five seconds: a crash, leak or sanitizer report fails the
# run.
FUZZ="$ROOT/build/fuzz"
CC=clang CXX=clang++ configure "$FUZZ" -DCMAKE_BUILD_TYPE=Debug -DENGINE_FUZZ=ON -DENGINE_UNITY_LIBRARIES=ON \
  -DENGINE_FUZZ_SECONDS=5
cmake --build "$FUZZ" -j "$(job_count)" --target fuzz_targets
cd "$FUZZ"
ctest --output-on-failure -j "$(job_count)" --timeout 300
