#!/usr/bin/env bash
# Installs what is missing, builds the game and its data in Release (no tests,
# no benchmarks) and starts it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages
BUILD="$ROOT/build/release"
configure_and_build "$BUILD" -DCMAKE_BUILD_TYPE=Release -DENGINE_BUILD_TESTS=OFF -DENGINE_BUILD_BENCH=OFF
use_headless_when_no_display
cd "$BUILD/bin"
exec ./brightkettle "$@"
