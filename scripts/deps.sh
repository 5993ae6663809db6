# The Debian 12 packages the build, the tests and the benchmarks need: the one list of them.
# Sourced by the other scripts; installs what is missing (as root, or through sudo).
VU_PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libpcre2-dev libelf-dev libgraphviz-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core
  python3-pyatspi at-spi2-core dbus-daemon
  clang libclang-rt-14-dev valgrind
  dpkg-dev file desktop-file-utils
)

vu_install_deps() {
  local missing=()
  for p in "${VU_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# Installs what is missing and configures the build the scripts that run a part of it use:
# VU_PRESET names it (default: the default preset); sets preset.
vu_configure_preset() {
  vu_install_deps
  preset=${VU_PRESET:-default}
  cmake --preset "$preset" >/dev/null
}
