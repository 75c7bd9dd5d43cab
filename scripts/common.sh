# Shared by play.sh and test.sh: install what is missing, then configure and build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian 12 packages the engine builds and runs with.
PACKAGES=(
  build-essential cmake pkg-config
  zlib1g-dev libpng-dev libjpeg-dev libogg-dev libvorbis-dev
  libsdl2-dev libfreetype-dev libfontconfig-dev libtbb-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
  googletest libgtest-dev libgmock-dev libbenchmark-dev libssl-dev libpixman-1-dev
  clang libclang-rt-14-dev
  xvfb libxtst-dev
)

install_missing_packages() {
  local missing=()
  local p
  for p in "${PACKAGES[@]}"; do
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

# configure_and_build BUILD_DIR [cmake options...]
configure_and_build() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" "$@"
  cmake --build "$dir" -j "$(job_count)"
}

# configure_and_build_target BUILD_DIR TARGET [cmake options...]
configure_and_build_target() {
  local dir="$1" target="$2"; shift 2
  cmake -S "$ROOT" -B "$dir" "$@"
  cmake --build "$dir" -j "$(job_count)" --target "$target"
}

# With no display, SDL runs its dummy video and audio drivers.
use_headless_when_no_display() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}"
    export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
  fi
}
