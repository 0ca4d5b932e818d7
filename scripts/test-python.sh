#!/usr/bin/env bash
# Installs the Python package (python/) into a virtual environment inside the build
# folder and runs its tests. The package is built against the library of BUILD_DIR
# when that folder holds one (the wheel then carries that library), otherwise pip
# builds the library from the sources. PYTHON picks the interpreter (python3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
python=${PYTHON:-python3}
venv=$build/python-venv
mkdir -p "$build"
if [ ! -x "$venv/bin/python" ]; then
  "$python" -m venv "$venv"
fi
lib=""
if [ -e "$build/libvexasparse.so" ]; then lib=$build/libvexasparse.so; fi
VEXASPARSE_PREBUILT=$lib "$venv/bin/pip" install -q --disable-pip-version-check "$root/python[test]"
# Run from the build folder so that the installed package, not python/vexasparse, is imported.
cd "$build"
"$venv/bin/python" -m pytest -q -p no:cacheprovider "$root/python/tests" "$@"
