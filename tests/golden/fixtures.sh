# Sourced by the generators of the golden cases' fixture files
# (networks/generate.sh, datasets/generate.sh).
#
#   fixtures_from_list LIST EXTENSION MAKER MODE
#
# For each line `FILE DESCRIPTION...` of LIST (FILE relative to
# tests/golden; blank lines and `#` lines skipped), runs `MAKER OUTPUT
# DESCRIPTION...`; a description `-` marks a file made by no generator. With
# MODE `--check` it compares what MAKER made with FILE and also fails for an
# EXTENSION file of the golden cases that LIST does not name; otherwise it
# writes FILE. Returns non-zero when anything failed, with a line each.
fixtures_from_list() {
  local list=$1 extension=$2 maker=$3 mode=$4
  local golden scratch file description found failures=0
  golden=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  scratch=$(mktemp -d)
  local -A listed=()
  while read -r file description; do
    case "$file" in ''|'#'*) continue ;; esac
    listed[$file]=1
    [ "$description" = - ] && continue
    # shellcheck disable=SC2086  # the description is a list of words
    if ! "$maker" "$scratch/made" $description > /dev/null; then
      echo "cannot make $file from $description"; failures=$((failures + 1)); continue
    fi
    if [ "$mode" = --check ]; then
      cmp -s "$scratch/made" "$golden/$file" ||
        { echo "$file is not what $description makes (run: $0 without --check)"; failures=$((failures + 1)); }
    else
      cp "$scratch/made" "$golden/$file"
    fi
  done < "$list"
  if [ "$mode" = --check ]; then
    while IFS= read -r -d '' found; do
      file=${found#"$golden"/}
      [ -n "${listed[$file]:-}" ] || { echo "$file is not listed in $list"; failures=$((failures + 1)); }
    done < <(find "$golden" -name "*.$extension" -type f -print0)
  fi
  rm -rf "$scratch"
  [ "$failures" = 0 ]
}
