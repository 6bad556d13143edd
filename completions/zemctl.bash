# SPDX-License-Identifier: Apache-2.0
# bash completion for zemctl: options and command names, read from `zemctl --help` so
# that they follow the installed tool; device paths for --port.
_zemctl() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    --port)
      COMPREPLY=($(compgen -f -- "${cur:-/dev/tty}"))
      return ;;
    --interface-type)
      COMPREPLY=($(compgen -W "125 1356 868 5 16" -- "$cur")); return ;;
    --protocol)
      COMPREPLY=($(compgen -W "2 3 4 4097 4098 4099 4100 -1" -- "$cur")); return ;;
    --port-type)
      COMPREPLY=($(compgen -W "0 1 2 3 4 5 6" -- "$cur")); return ;;
    --reader)
      local files=("${XDG_CONFIG_HOME:-$HOME/.config}/zemdrv/zemctl.toml" /etc/zemdrv/zemctl.toml)
      COMPREPLY=($(compgen -W "$(sed -n 's/^\[reader\.\([A-Za-z0-9_-]*\)\].*/\1/p' "${files[@]}" 2>/dev/null)" -- "$cur"))
      return ;;
    --timeout|--sim-option)
      return ;;
  esac
  local help
  help=$("${COMP_WORDS[0]}" --help 2>/dev/null)
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(sed -n 's/^ *\(--[a-z][a-z0-9-]*\).*/\1/p' <<<"$help")" -- "$cur"))
  else
    COMPREPLY=($(compgen -W "$(sed -n '/^commands:/,$ s/^  \([a-z0-9][a-z0-9-]*\) .*/\1/p' <<<"$help")" -- "$cur"))
  fi
}
complete -F _zemctl zemctl
