# Shared start of the benchmark scripts that time `torvane check` runs;
# sourced, not run. `bench_start NAME LIMIT HELP_LINES "$@"`:
#   - reads --torvane PATH (default build-release/torvane in the repository),
#     --limit SECONDS (default LIMIT) and --quick (0 or 1) into $torvane,
#     $limit and $quick; -h/--help
#     prints lines HELP_LINES (a sed range such as 2,9) of the calling script;
#   - exits 2 when the binary or GNU time (Debian package `time`) is missing;
#   - sets $gnu_time and $repo_root (the repository, as an absolute path:
#     the scripts' relative paths no longer hold once they change folder),
#     makes a scratch folder $scratch (removed on exit), sets TORVANE_PATH
#     to a user folder inside it and changes into it.
# Messages start with NAME (the script's file name).
bench_start() {
  local name=$1 help_lines=$3
  limit=$2
  quick=0
  shift 3
  repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  torvane="$repo_root/build-release/torvane"
  while [ $# -gt 0 ]; do
    case "$1" in
      --torvane) torvane=$2; shift 2 ;;
      --limit) limit=$2; shift 2 ;;
      --quick) quick=1; shift ;;
      -h|--help) sed -n "${help_lines}p" "$0"; exit 0 ;;
      *) echo "$name: unknown argument: $1" >&2; exit 2 ;;
    esac
  done
  [ -x "$torvane" ] || { echo "$name: no torvane binary at $torvane" >&2; exit 2; }
  torvane=$(realpath "$torvane")
  gnu_time=/usr/bin/time
  "$gnu_time" -f '%e %M' true > /dev/null 2>&1 || { echo "$name: GNU time is needed (Debian package 'time')" >&2; exit 2; }

  scratch=$(mktemp -d "${TMPDIR:-/tmp}/torvane-${name%.sh}.XXXXXX") || exit 2
  trap 'rm -rf "$scratch"' EXIT
  export TORVANE_PATH="$scratch/user"
  cd "$scratch" || exit 2
}
