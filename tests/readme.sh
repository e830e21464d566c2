#!/usr/bin/env bash
# Runs the commands of the README as a reader would, so that they cannot rot:
# every block marked ```sh, in order, as one script under `set -e`, from a
# scratch folder that looks like a built checkout (a copy of examples/ and
# build/torvane-test-verifier), with `torvane` on the PATH and a scratch
# user folder.
# usage: readme.sh TORVANE_BINARY TEST_VERIFIER_BINARY README EXAMPLES_ROOT
set -euo pipefail
bin=$(realpath "$1"); verifier=$(realpath "$2"); readme=$(realpath "$3"); examples=$(realpath "$4")
scratch=$(mktemp -d); trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin" "$scratch/checkout/build"
ln -s "$bin" "$scratch/bin/torvane"
ln -s "$verifier" "$scratch/checkout/build/torvane-test-verifier"
cp -R "$examples" "$scratch/checkout/examples"

awk '
  /^```sh[ \t]*$/ { inside = 1; next }
  /^```/ && inside { inside = 0; next }
  inside { print }
' "$readme" > "$scratch/commands.sh"
if [ ! -s "$scratch/commands.sh" ]; then echo "readme.sh: $readme has no \`\`\`sh block" >&2; exit 1; fi

cd "$scratch/checkout"
if ! env PATH="$scratch/bin:$PATH" TORVANE_PATH="$scratch/.torvane" \
     bash -euo pipefail -x "$scratch/commands.sh" > "$scratch/log" 2>&1; then
  echo "readme.sh: a command of $readme failed:" >&2
  tail -n 40 "$scratch/log" >&2
  exit 1
fi
echo "$(grep -c . "$scratch/commands.sh") command lines of $(basename "$readme") ran"
