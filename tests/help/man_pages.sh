#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The man pages that zemctl and zemsim print (--man) and the build installs: they
# render without a warning, and name every option, command, environment variable and
# exit code that the programs' --help names, and every variable that zemctl and the
# library read.
#   man_pages.sh SOURCE_DIR ZEMCTL ZEMSIM
set -u
export LC_ALL=C.UTF-8
source_dir=$1 zemctl=$2 zemsim=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

"$zemctl" --man > "$work/zemctl.1" || fail "zemctl --man"
"$zemsim" --man > "$work/zemsim.1" || fail "zemsim --man"
"$zemctl" --help > "$work/zemctl.help" || fail "zemctl --help"
"$zemsim" --help > "$work/zemsim.help" || fail "zemsim --help"

# Rendering: groff's warnings (all of them), and man's own.
for page in zemctl zemsim; do
  if command -v groff > /dev/null; then
    warnings=$(groff -man -Tutf8 -ww -z "$work/$page.1" 2>&1)
    [[ -z $warnings ]] || fail "$page.1: groff warns: $warnings"
  fi
  if command -v man > /dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$work/$page.1" 2>&1 > /dev/null)
    [[ -z $warnings ]] || fail "$page.1: man warns: $warnings"
  fi
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT EXAMPLES "SEE ALSO"; do
    grep -q "^\.SH \"\?$section\"\?$" "$work/$page.1" || fail "$page.1 has no $section section"
  done
done
grep -q '^\.SH COMMANDS$' "$work/zemctl.1" || fail "zemctl.1 has no COMMANDS section"
grep -q '^\.SH JSON OUTPUT$' "$work/zemctl.1" || fail "zemctl.1 has no JSON OUTPUT section"

# bold WORD: the word in bold as the page shows one typed (every "-" a minus sign).
bold() { printf '\\fB%s\\fR' "${1//-/\\-}"; }
# has_bold PAGE WORD: the page holds the word in bold.
has_bold() { grep -qF -- "$(bold "$2")" "$work/$1.1"; }

# Every command of zemctl --help, as an entry of its group.
commands=$(sed -n '/^commands/,$ s/^  \([a-z0-9][a-z0-9-]*\).*/\1/p' "$work/zemctl.help")
[[ $(wc -w <<<"$commands") -gt 100 ]] || fail "zemctl --help lists too few commands"
for command in $commands; do
  has_bold zemctl "$command" || fail "zemctl.1 lacks the command $command"
done
# Every group heading.
while read -r heading; do
  grep -qF ".SS \"$heading\"" "$work/zemctl.1" || fail "zemctl.1 lacks the group $heading"
done < <(sed -n '/^commands/,$ s/^ \([^ ].*\)$/\1/p' "$work/zemctl.help")
# Every option of both programs' --help.
zemctl_options=$(sed -n '/^options:/,/^environment:/ s/^ *\(-[-a-z]*\)\(, \(-[-a-z]*\)\)\?.*/\1 \3/p' "$work/zemctl.help")
[[ $zemctl_options == *--interface-type* ]] || fail "no zemctl options found"
for option in $zemctl_options; do
  has_bold zemctl "$option" || fail "zemctl.1 lacks the option $option"
done
# zemsim's: those of its --help, and every one that its option parser compares with.
zemsim_options=$(sed -n 's/^  \(--[a-z-]*\).*/\1/p' "$work/zemsim.help")
zemsim_options+=" $(grep -ohE '(a|args\[0\]|args\[i\]) == "--[a-z-]+"' "$source_dir/sim/options.cpp" \
                      "$source_dir/sim/main/zemsim.cpp" | grep -oE -- '--[a-z-]+')"
[[ $zemsim_options == *--answer-status* && $zemsim_options == *--readers* ]] || fail "no zemsim options found"
for option in $zemsim_options; do
  has_bold zemsim "$option" || fail "zemsim.1 lacks the option $option"
done
# Every exit code, and every environment variable that --help names or the sources read.
exit_status=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH [A-Z]/p' "$work/zemctl.1")
for code in 0 1 2 3 130; do
  grep -qxF "$(bold "$code")" <<<"$exit_status" || fail "zemctl.1 lacks the exit code $code"
done
environment=$(sed -n '/^\.SH ENVIRONMENT/,/^\.SH [A-Z]/p' "$work/zemctl.1")
variables=$(sed -n '/^environment:/,/^exit codes:/ s/^  \([A-Z_]*\) .*/\1/p' "$work/zemctl.help")
variables+=" $(grep -rhoE 'getenv\("[A-Z_]+"\)' "$source_dir/tools" "$source_dir/core" "$source_dir/platform" \
                 --include='*.cpp' --exclude-dir=zemgate | sed 's/getenv("\(.*\)")/\1/')"
for variable in $variables; do
  grep -qxF "$(bold "$variable")" <<<"$environment" || fail "zemctl.1 lacks $variable"
done

# The scenario of zemsim.1 is one that the virtual reader plays (zemctl loads it with the
# reader's options, and --check-args ends there).
sed -n '/^\.SH SCENARIO FILES/,/^\.SH/p' "$work/zemsim.1" | sed -n '/^\.nf$/,/^\.fi$/p' | sed '1d;$d' \
  | sed 's/\\-/-/g; s/\\e/\\/g' > "$work/scenario.json"
[[ -s $work/scenario.json ]] || fail "zemsim.1 shows no scenario"
out=$("$zemctl" --simulate --sim-option --scenario --sim-option "$work/scenario.json" --check-args version 2>&1) \
  || fail "the scenario of zemsim.1 does not load: $out"

if (( failures > 0 )); then
  echo "$failures failures"
  exit 1
fi
echo "man pages: all checks pass"
