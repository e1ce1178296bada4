#!/usr/bin/env bash
# Installs every Debian package calcuvia needs to build, run and test. Idempotent.
# With --bench also the baselines of the benchmarks in bench/ (bench-only packages).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config binutils git
  # tests (Boost.Context: the fibers of the CUDA test driver)
  googletest libgtest-dev libgmock-dev libboost-context-dev
  # benchmarks (CALCUVIA_BENCH)
  libbenchmark-dev
  # runtime library
  nlohmann-json3-dev
  # GUI
  qtbase5-dev qtbase5-dev-tools libqt5opengl5-dev libqt5svg5-dev
  # service, network, database
  libpoco-dev libsqlcipher-dev sqlcipher libssl-dev zlib1g-dev libcurl4-openssl-dev openssl libicu-dev
  # graphics
  libglfw3-dev libepoxy-dev libglew-dev libgl1-mesa-dev libegl1-mesa-dev libgles2-mesa-dev
  libgl1-mesa-dri mesa-utils libx11-dev libxrandr-dev
  # compute
  ocl-icd-libopencl1 ocl-icd-opencl-dev opencl-headers opencl-c-headers opencl-clhpp-headers pocl-opencl-icd clinfo
  # media and scene data
  libpng-dev libtinyxml-dev libtinyxml2-dev libogg-dev libtheora-dev
  # display for tests, and the Latin and CJK fallback fonts the text tests measure in
  xvfb xauth x11-utils dbus-x11 fonts-dejavu-core fonts-droid-fallback
)

# baselines of bench/ (CALCUVIA_BENCH): bench/flow needs OpenCV's optflow module,
# bench/swell FFTW 3, bench/qbcl's SGEMM OpenBLAS
bench_packages=(
  libopencv-dev libopencv-contrib-dev libfftw3-dev libopenblas-dev
)
for arg in "$@"; do
  case "$arg" in
    --bench) packages+=("${bench_packages[@]}") ;;
    *) echo "install-deps: unknown option $arg" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -y
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
