#!/usr/bin/env bash
# Black-box tests of how `torvane check` treats the files around a
# specification: interface files, the installed standard library and the
# specification file itself, when they are links, damaged, unwritable or of
# the wrong kind; and of standard output that cannot be written. Every case
# builds its own folder under a scratch folder.
#
# The tests run as any user, root included: a folder that cannot be written
# is made by putting a folder where a file belongs (or a file where a folder
# belongs), which permission bits cannot bypass.
#
# usage: files.sh TORVANE_BINARY
set -uo pipefail
bin=$(realpath "$1")
scratch=$(mktemp -d); trap 'rm -rf "$scratch"' EXIT
pass=0; fail=0

# case NAME: starts a case in a fresh folder with its own user folder.
case_dir=
start() {
  case_dir="$scratch/$1"; mkdir -p "$case_dir/user"; cd "$case_dir" || exit 2
  export TORVANE_PATH="$case_dir/user/.torvane"
  current=$1
}
# check ARGS...: runs `torvane check -s ARGS` with a time bound, leaving the
# exit code in $rc and the standard error in $err.
check() {
  timeout 60 "$bin" check -s "$@" > "$case_dir/.out" 2> "$case_dir/.err" < /dev/null
  rc=$?; err=$(cat "$case_dir/.err")
}
expect() { # expect DESCRIPTION CONDITION...
  local what=$1; shift
  if "$@"; then pass=$((pass + 1)); else
    fail=$((fail + 1)); echo "--- $current: $what"; echo "    exit $rc; stderr:"; sed 's/^/    | /' "$case_dir/.err"
  fi
}
plain_file() { [ -f "$1" ] && [ ! -L "$1" ]; }
contains() { [[ "$err" == *"$1"* ]]; }
no_internal() { [[ "$err" != *"developer error"* && "$err" != *"Internal"* && "$err" != *"internal"* ]]; }

good='p : Vector Bool 1
p = vectorToVector [True]'

# 7. A link in place of the interface file is replaced, its target untouched.
start interface-link
printf '%s\n' "$good" > spec.trv; mkdir elsewhere; echo victim > elsewhere/victim
ln -s elsewhere/victim spec.trvo
check spec.trv
expect "exit 0" [ "$rc" = 0 ]
expect "link target untouched" [ "$(cat elsewhere/victim)" = victim ]
expect "link replaced by a file" plain_file spec.trvo

# 7. The same for the files of the installed library.
start library-links
printf '%s\n' "$good" > spec.trv; echo victim > victim
mkdir -p user/.torvane/libraries/std
for f in std.trv .trvlib std.trvo; do ln -s "$case_dir/victim" "user/.torvane/libraries/std/$f"; done
check spec.trv
expect "exit 0" [ "$rc" = 0 ]
expect "link target untouched" [ "$(cat victim)" = victim ]
for f in std.trv .trvlib std.trvo; do
  expect "$f is a file" plain_file "user/.torvane/libraries/std/$f"
done

# 8. A damaged installed interface file (one byte changed) is rebuilt.
start library-interface-damaged
printf '%s\n' "$good" > spec.trv
check spec.trv
lib=user/.torvane/libraries/std/std.trvo
size=$(stat -c %s "$lib")
for offset in $((size / 3)) $((size / 2)) $((size - 20)); do
  rm -f spec.trvo
  # Flip the lowest bit of one byte.
  byte=$(od -An -tu1 -j "$offset" -N1 "$lib" | tr -d ' ')
  printf "$(printf '\\%03o' $((byte ^ 1)))" | dd of="$lib" bs=1 seek="$offset" conv=notrunc status=none
  check spec.trv
  expect "byte $offset: exit 0" [ "$rc" = 0 ]
  expect "byte $offset: no internal error" no_internal
done

# 8. An emptied installed library text is a user error naming the file and
# the repair.
start library-text-emptied
printf '%s\n' "$good" > spec.trv
check spec.trv
: > user/.torvane/libraries/std/std.trv; rm -f user/.torvane/libraries/std/std.trvo spec.trvo
check spec.trv
expect "exit 1" [ "$rc" = 1 ]
expect "names the file and the repair" contains "The installed standard library '$TORVANE_PATH/libraries/std/std.trv' is damaged: it does not declare 'bigAnd'. Delete the folder '$TORVANE_PATH/libraries/std' and run again to have it reinstalled."
# Following the advice repairs it.
rm -rf user/.torvane/libraries/std
check spec.trv
expect "repaired: exit 0" [ "$rc" = 0 ]

# 8. An installed library text that no longer reads, parses or checks, or
# that is gone, is a user error naming the file, what is wrong and the
# repair, never the bare error of a file the user did not write.
for damage in unparsable ill-typed missing not-utf8; do
  start "library-text-$damage"
  printf '%s\n' "$good" > spec.trv
  check spec.trv
  lib=user/.torvane/libraries/std/std.trv
  case $damage in
    unparsable) echo 'broken = =' >> "$lib" ;;
    ill-typed) sed -i 's/^bigOr : .*$/bigOr : Bool/' "$lib" ;;
    missing) rm "$lib" ;;
    not-utf8) printf '\377' >> "$lib" ;;
  esac
  rm -f spec.trvo
  check spec.trv
  expect "exit 1" [ "$rc" = 1 ]
  expect "names the file" contains "The installed standard library '$TORVANE_PATH/libraries/std/std.trv' is damaged:"
  expect "names the repair" contains "Delete the folder '$TORVANE_PATH/libraries/std' and run again to have it reinstalled."
  expect "no internal error" no_internal
  rm -rf user/.torvane/libraries/std
  check spec.trv
  expect "repaired: exit 0" [ "$rc" = 0 ]
done
start library-text-reason
printf '%s\n' "$good" > spec.trv
check spec.trv
echo 'broken = =' >> user/.torvane/libraries/std/std.trv
check spec.trv
expect "says what is wrong, indented" contains "is damaged:
  Line "
expect "the parser's words" contains ": expected an expression, found '='
Delete the folder"

# 9. An interface file checked against another library is not reused.
start library-changed
printf '%s\n' "$good" > spec.trv
check spec.trv
expect "first run: exit 0" [ "$rc" = 0 ]
sed -i 's/^vectorToVector : forallT {@0 n} {A} . Vector A n -> Vector A n$/vectorToVector : forallT {@0 n} {A} . Vector A n -> Bool -> Vector A n/; s/^vectorToVector xs = xs$/vectorToVector xs b = xs/' \
  user/.torvane/libraries/std/std.trv
check spec.trv
expect "warm run after the change: exit 1" [ "$rc" = 1 ]
expect "warm run reports the type error" contains "expected 'vectorToVector [True]' to be of type 'Vector Bool 1'"

# 10. A specification name as long as the file system allows.
start long-name
name=$(printf 'a%.0s' $(seq 1 240))
printf '%s\n' "$good" > "$name.trv"
check "$name.trv"
expect "exit 0" [ "$rc" = 0 ]
expect "interface file written" [ -f "$name.trvo" ]
expect "no temporary file left" [ -z "$(find . -maxdepth 1 -name '.trv-tmp-*')" ]

# 11. An interface file that cannot be written: the check succeeds with a
# warning.
start interface-unwritable
printf '%s\n' "$good" > spec.trv; mkdir spec.trvo
check spec.trv
expect "exit 0" [ "$rc" = 0 ]
expect "warns" contains "Warning: the interface file 'spec.trvo' could not be written, so the next run checks 'spec.trv' again:"
if [ "$(id -u)" != 0 ]; then
  start read-only-folder
  mkdir ro; printf '%s\n' "$good" > ro/spec.trv; chmod a-w ro
  check ro/spec.trv
  chmod u+w ro
  expect "exit 0" [ "$rc" = 0 ]
  expect "warns" contains "Warning: the interface file 'ro/spec.trvo' could not be written"
fi

# 11. A user folder the library cannot be installed in: the check succeeds
# with the library the program carries.
start user-folder-unwritable
printf '%s\n' "$good" > spec.trv; mkdir -p user/.torvane; touch user/.torvane/libraries
check spec.trv
expect "exit 0" [ "$rc" = 0 ]
expect "warns" contains "Warning: the library 'std' could not be installed, so the copy built into Torvane is used:"

# 12. A specification that is a device, a pipe or a folder is not read.
start not-a-file
ln -s /dev/zero zero.trv; mkfifo fifo.trv; mkdir folder.trv
for f in zero.trv fifo.trv folder.trv; do
  check "$f"
  expect "$f: exit 1" [ "$rc" = 1 ]
  expect "$f: not a regular file" contains "$f: openBinaryFile: inappropriate type"
done

# 12. A specification beyond the size limit (a sparse file: no disk used).
start too-large
truncate -s 300M big.trv
check big.trv
expect "exit 1" [ "$rc" = 1 ]
expect "names the limit" contains "big.trv: openBinaryFile: resource exhausted (larger than the limit of 268435456 bytes)"

# Output that cannot be written (a full disk behind `> file`) is a failure,
# never a success with a cut file.
start output-unwritable
printf '%s\n' "$good" > spec.trv
for command in "check -s spec.trv -t Linearity" "compile -s spec.trv -t Explicit" "--version"; do
  # shellcheck disable=SC2086
  timeout 60 "$bin" $command > /dev/full 2> "$case_dir/.err" < /dev/null
  rc=$?; err=$(cat "$case_dir/.err")
  expect "$command: exit 1" [ "$rc" = 1 ]
  expect "$command: says so" contains "Unable to write the standard output"
done

echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
