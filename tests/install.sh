#!/usr/bin/env bash
# Installs the build into a scratch prefix with `cmake --install` and runs
# the installed program, as `make install` does into ~/.local.
# usage: install.sh CMAKE BUILD_FOLDER
set -euo pipefail
cmake=$1; build=$2
prefix=$(mktemp -d); trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" > /dev/null
test -x "$prefix/bin/torvane"
# Only the program is installed.
test "$(find "$prefix" -type f | wc -l)" = 1
"$prefix/bin/torvane" --version
