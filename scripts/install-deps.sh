#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libboost-dev libopenblas-openmp-dev
          liblapack-dev libsuitesparse-dev zlib1g-dev
          clang-format # scripts/check-format.sh
          libopenmpi-dev openmpi-bin # the MPI platform and its tests
          clang libclang-rt-dev libomp-dev # the fuzz targets: clang with libFuzzer and its OpenMP
          python3-venv python3-dev) # the Python package: its virtual environment and extension
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
