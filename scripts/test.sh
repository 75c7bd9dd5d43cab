#!/usr/bin/env bash
# Installs what is missing, builds the readers' fuzz targets with clang and
# runs each briefly under ctest; then builds the test configuration
# (AddressSanitizer and UndefinedBehaviorSanitizer) with the benchmarks, and
# runs every test with ctest, among them each benchmark once (no timing
# checked), so none rots or crashes unseen.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Both builds keep line tables only (all a sanitizer report needs) and compile
# the test and fuzz-harness code without optimisation; the engine's libraries,
# which the tests and fuzzers drive, stay at -O1.
FUZZ="$ROOT/build/fuzz"
CC=clang CXX=clang++ configure_and_build_target "$FUZZ" fuzz_targets -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -O1" -DENGINE_TEST_CODE_FLAGS=-O0 -DENGINE_FUZZ=ON
(cd "$FUZZ" && ctest --output-on-failure -j "$(job_count)")

BUILD="$ROOT/build/test"
configure_and_build "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
  -DENGINE_TEST_CODE_FLAGS=-O0 -DENGINE_UNITY_TESTS=ON \
  -DENGINE_SANITIZE=ON -DENGINE_BUILD_TESTS=ON -DENGINE_BUILD_BENCH=ON
cd "$BUILD"
ctest --output-on-failure -j "$(job_count)"
