#!/usr/bin/env bash
# Black-box tests of the torvane command.
#
# Each case is a folder holding:
#   args             the command-line arguments, one per line
#   expected.stdout  expected standard output   (missing: must be empty)
#   expected.stderr  expected standard error    (missing: must be empty)
#   expected.exit    expected exit code         (missing: 0)
#   expected.files/  optional: each folder in it must equal, file for file
#                    and byte for byte, the folder of that name the run left
#   env              optional: KEY=VALUE lines added to the environment
# and any input files the arguments name. In args and env, @BUILD@ stands
# for the folder of the torvane binary (where the test verifier is built);
# in the outputs that folder is written back as @BUILD@ before comparing.
# The case runs in a scratch copy of
# its folder with TORVANE_PATH pointing at a fresh scratch user folder, so
# runs never touch the user's own folder.
#
# usage: run.sh TORVANE_BINARY CASES_ROOT [--update]
set -uo pipefail
bin=$(realpath "$1"); root=$(realpath "$2"); update=${3:-}
bindir=$(dirname "$bin")
pass=0; fail=0
scratch=$(mktemp -d); trap 'rm -rf "$scratch"' EXIT

while IFS= read -r -d '' argsfile; do
  case_dir=$(dirname "$argsfile"); name=${case_dir#"$root"/}
  work="$scratch/$name"; mkdir -p "$work"; cp -r "$case_dir"/. "$work"/
  mapfile -t args < "$argsfile"
  args=("${args[@]//@BUILD@/$bindir}")
  envs=()
  if [ -f "$case_dir/env" ]; then mapfile -t envs < "$case_dir/env"; envs=("${envs[@]//@BUILD@/$bindir}"); fi
  # The user folder itself is created by the program; its parent must exist.
  mkdir -p "$scratch/home-$pass-$fail"
  ( cd "$work" && env TORVANE_PATH="$scratch/home-$pass-$fail/.torvane" "${envs[@]}" \
      "$bin" "${args[@]}" > "$work/.stdout" 2> "$work/.stderr" < /dev/null; echo $? > "$work/.exit" )
  for s in stdout stderr; do sed -i "s|$bindir|@BUILD@|g" "$work/.$s"; done
  if [ "$update" = "--update" ]; then
    for s in stdout stderr; do
      if [ -s "$work/.$s" ]; then cp "$work/.$s" "$case_dir/expected.$s"; else rm -f "$case_dir/expected.$s"; fi
    done
    if [ "$(cat "$work/.exit")" != 0 ]; then cp "$work/.exit" "$case_dir/expected.exit"; else rm -f "$case_dir/expected.exit"; fi
    if [ -d "$case_dir/expected.files" ]; then
      for d in "$case_dir/expected.files"/* "$case_dir/expected.files"/.[!.]*; do
        [ -e "$d" ] || continue
        rm -rf "$d"; [ -e "$work/$(basename "$d")" ] && cp -r "$work/$(basename "$d")" "$d"
      done
    fi
    continue
  fi
  ok=1
  for s in stdout stderr; do
    exp="$case_dir/expected.$s"; [ -f "$exp" ] || exp=/dev/null
    if ! diff -u "$exp" "$work/.$s" > "$work/.diff-$s"; then
      ok=0; echo "--- $name: $s differs"; cat "$work/.diff-$s"
    fi
  done
  if [ -d "$case_dir/expected.files" ]; then
    for d in "$case_dir/expected.files"/* "$case_dir/expected.files"/.[!.]*; do
      [ -e "$d" ] || continue
      if ! diff -r "$d" "$work/$(basename "$d")" > "$work/.diff-files" 2>&1; then
        ok=0; echo "--- $name: written $(basename "$d") differs"; cat "$work/.diff-files"
      fi
    done
  fi
  want=0; [ -f "$case_dir/expected.exit" ] && want=$(cat "$case_dir/expected.exit")
  got=$(cat "$work/.exit")
  if [ "$want" != "$got" ]; then ok=0; echo "--- $name: exit code $got, expected $want"; fi
  if [ $ok = 1 ]; then pass=$((pass+1)); else fail=$((fail+1)); fi
done < <(find "$root" -name args -type f -print0 | sort -z)

echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
