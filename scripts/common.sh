# Shared by play.sh and test.sh: install what is missing, then configure and build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian 12 packages the engine builds and runs with.
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libpng-dev libjpeg-dev libogg-dev libvorbis-dev
  libsdl2-dev libfreetype-dev libfontconfig-dev libtbb-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
  googletest libgtest-dev libgmock-dev libbenchmark-dev libssl-dev libpixman-1-dev
  xvfb libxtst-dev
)

# What the test command needs besides: clang and its runtime libraries build
# the fuzz targets with libFuzzer.
TEST_PACKAGES=(clang libclang-rt-14-dev)

# install_missing_packages [more packages...]: PACKAGES and the ones given.
install_missing_packages() {
  local missing=()
  local p
  for p in "${PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  # apt's own output goes to a log; the terminal gets one line.
  local log="$ROOT/build/packages.log"
  mkdir -p "$ROOT/build"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  if { $sudo apt-get update -qq &&
       DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
     } >"$log" 2>&1; then
    echo "Installed ${missing[*]} (apt's output: $log)"
  else
    echo "Installing ${missing[*]} failed; apt's output is in $log" >&2
    exit 1
  fi
}

job_count() {
  nproc 2>/dev/null || echo 2
}

# A new build folder is made for Ninja, which compiles a library's files while
# the libraries it links are still being built (Make waits for them); a folder
# made earlier keeps the generator it was made with.
generator_options() {
  if [ ! -f "$1/CMakeCache.txt" ]; then
    echo "-G Ninja"
  fi
}

# configure_and_build BUILD_DIR [cmake options...]
configure_and_build() {
  local dir="$1"; shift
  configure "$dir" "$@"
  cmake --build "$dir" -j "$(job_count)"
}

# configure BUILD_DIR [cmake options...]
configure() {
  local dir="$1"; shift
  # shellcheck disable=SC2046
  cmake -S "$ROOT" -B "$dir" $(generator_options "$dir") "$@"
}

# With no display, SDL runs its dummy video and audio drivers.
use_headless_when_no_display() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}"
    export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
  fi
}
