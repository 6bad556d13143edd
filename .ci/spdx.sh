#!/usr/bin/env bash
# The license line of every source file: "SPDX-License-Identifier: Apache-2.0" in a
# comment of the file's own kind, as its first line (after a "#!" line).
#
#   spdx.sh check [DIR]   lists the source files without the line; fails when there are any
#   spdx.sh fix [DIR]     adds the line where it is missing
#
# Source files: C and C++ (.c .h .cpp .hpp .inc), CMake (CMakeLists.txt, .cmake,
# .cmake.in), Python (.py), shell (.sh, .bash, scripts whose "#!" line names sh, bash
# or python), TOML (.toml), Doxygen configuration (Doxyfile.in) and resource scripts
# (.rc, .rc.in). The files are those that git tracks, or every file outside build
# folders when DIR is not a git checkout.
set -euo pipefail

mode=${1:-}
dir=${2:-$(dirname "$0")/..}
case $mode in
  check | fix) ;;
  *) echo "usage: spdx.sh check|fix [DIR]" >&2; exit 2 ;;
esac
cd "$dir"

tag="SPDX-License-Identifier: Apache-2.0"

# The comment line of a file's kind; nothing for a file that is not source.
comment_for() {
  local path=$1 name=${1##*/}
  case $name in
    *.c | *.h) echo "/* $tag */" ;;
    *.cpp | *.hpp | *.inc | *.rc | *.rc.in) echo "// $tag" ;;
    CMakeLists.txt | *.cmake | *.cmake.in | *.py | *.sh | *.bash | *.toml | Doxyfile.in) echo "# $tag" ;;
    *.*) ;;
    *)
      if head -n 1 "$path" 2>/dev/null | grep -Eq '^#!.*\b(sh|bash|python3?)\b'; then echo "# $tag"; fi ;;
  esac
}

list_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard
  else
    find . -path './build*' -prune -o -path './.git' -prune -o -type f -print0
  fi
}

missing=()
while IFS= read -r -d '' f; do
  f=${f#./}
  [[ -f $f ]] || continue
  line=$(comment_for "$f")
  [[ -n $line ]] || continue
  head -n 3 "$f" | grep -q "$tag" && continue
  missing+=("$f")
  if [[ $mode == fix ]]; then
    tmp=$(mktemp)
    if head -n 1 "$f" | grep -q '^#!'; then
      { head -n 1 "$f"; echo "$line"; tail -n +2 "$f"; } >"$tmp"
    else
      { echo "$line"; cat "$f"; } >"$tmp"
    fi
    # Keep the file's mode (scripts stay executable).
    cat "$tmp" >"$f"
    rm -f "$tmp"
  fi
done < <(list_files)

if [[ $mode == check ]]; then
  if ((${#missing[@]} > 0)); then
    printf 'spdx: no license line in %s\n' "${missing[@]}" >&2
    echo "spdx: ${#missing[@]} source files lack \"$tag\" (run .ci/spdx.sh fix)" >&2
    exit 1
  fi
  echo "spdx: every source file carries \"$tag\""
else
  echo "spdx: added the license line to ${#missing[@]} files"
fi
