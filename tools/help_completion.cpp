// SPDX-License-Identifier: Apache-2.0
// zemctl's bash completion (zemctl --bash-completion), from its option table, the
// command table and the virtual reader's options; the build installs what this prints.
//
// It completes zemctl's options and their values (bands, protocols, port types, device
// paths, the readers of the configuration file, the virtual reader's options), the
// command names, each command's own options and their values (files, listed choices),
// and its arguments where the usage line names choices, files or bands.
#include <algorithm>

#include "sim/options.hpp"
#include "tools/help.hpp"

namespace zemctl {
namespace {

const char* const kBands = "125 1356 868 all";

std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(by, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

bool has_upper(const std::string& word) {
  return std::any_of(word.begin(), word.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; });
}

// What completes a value of this placeholder: ":file", ":port", a list of words, or ""
// for nothing (the user types it).
std::string value_kind(const std::string& placeholder) {
  std::string word = placeholder;
  if (word.size() > 3 && word.compare(word.size() - 3, 3, "...") == 0) word.resize(word.size() - 3);
  if (word.find('|') != std::string::npos) {
    std::vector<std::string> choices;
    for (const std::string& w : split(word, '|')) {
      if (w.find("FILE") != std::string::npos) return ":file";
      if (!has_upper(w)) choices.push_back(w);
    }
    return joined(choices);
  }
  if (word.find("FILE") != std::string::npos || word.find("PATH") != std::string::npos) return ":file";
  if (word == "PORT") return ":port";
  if (word == "BAND" || word == "LIST") return kBands;
  return "";
}

// The argument words of a usage line, without the options that it names and their values.
std::vector<std::string> argument_words(const std::string& usage, bool* variadic) {
  std::string plain = usage;
  std::replace(plain.begin(), plain.end(), '[', ' ');
  std::replace(plain.begin(), plain.end(), ']', ' ');
  const ArgumentCounts counts = argument_counts(usage);
  std::vector<std::string> words;
  const std::vector<std::string> tokens = split(plain, ' ');
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].rfind("--", 0) == 0) {
      for (const auto& [name, takes_value] : counts.options)
        if (name == tokens[i] && takes_value) ++i;
      continue;
    }
    words.push_back(tokens[i]);
  }
  *variadic = counts.max < 0;
  return words;
}

// A case branch "  pattern) action ;;" of the values of options.
struct ValueCase {
  std::string pattern, kind;
};

std::string complete_call(const std::string& kind) { return "_zemctl_complete \"" + kind + "\" \"$cur\""; }

std::string command_case(const Command& c, const std::string& command_names) {
  std::vector<std::string> options, valued;
  std::vector<ValueCase> values;
  for (const auto& [name, takes_value] : argument_counts(c.usage).options) {
    options.push_back(name);
    if (!takes_value) continue;
    valued.push_back(name);
    // The value's placeholder: the word after the option in the usage line.
    const size_t at = c.usage.find(name + " ");
    std::string placeholder = at == std::string::npos ? "" : c.usage.substr(at + name.size() + 1);
    placeholder = placeholder.substr(0, placeholder.find_first_of(" ]"));
    values.push_back({name, value_kind(placeholder)});
  }
  for (const std::string& o : c.options) {
    const size_t space = o.find(' ');
    options.push_back(o.substr(0, space));
    if (space == std::string::npos) continue;
    valued.push_back(o.substr(0, space));
    values.push_back({o.substr(0, space), o.substr(0, space) == "--bands" ? kBands : value_kind(o.substr(space + 1))});
  }
  bool variadic = false;
  std::vector<std::string> kinds;
  for (const std::string& w : argument_words(c.usage, &variadic)) kinds.push_back(value_kind(w));
  if (c.name == "help") kinds = {command_names};

  std::string out = "    " + c.name + ")\n";
  if (!options.empty()) out += "      options=\"" + joined(options) + "\"\n";
  if (!valued.empty()) out += "      valued=\"" + joined(valued) + "\"\n";
  std::string args;
  for (const std::string& k : kinds) args += " \"" + k + "\"";
  if (!kinds.empty()) out += "      args=(" + args.substr(1) + ")\n";
  if (variadic) out += "      variadic=1\n";
  if (!values.empty()) {
    out += "      case $prev in\n";
    for (const ValueCase& v : values) out += "        " + v.pattern + ") value=\"" + v.kind + "\" ;;\n";
    out += "      esac\n";
  }
  return out + "      ;;\n";
}

}  // namespace

std::string bash_completion() {
  std::vector<std::string> names;
  std::vector<const Command*> all;
  for (const CommandGroup& g : command_groups())
    for (const Command* c : g.commands) {
      names.push_back(c->name);
      all.push_back(c);
    }
  std::sort(names.begin(), names.end());
  const std::string command_names = joined(names);

  std::vector<std::string> global, global_valued;
  std::vector<ValueCase> global_values;
  for (const OptionDoc& o : option_docs()) {
    if (o.hidden) continue;
    std::vector<std::string> spellings = {o.name};
    spellings.insert(spellings.end(), o.aliases.begin(), o.aliases.end());
    for (const std::string& s : spellings) global.push_back(s);
    if (o.value.empty() || o.value[0] == '[') continue;
    for (const std::string& s : spellings) global_valued.push_back(s);
    std::string kind = joined(o.choices);
    if (o.complete == "port") kind = ":port";
    if (o.complete == "reader") kind = ":reader";
    if (o.complete == "sim-option") {
      std::vector<std::string> sim;
      for (const zem::sim::OptionDoc& s : zem::sim::option_docs()) sim.push_back(s.name);
      kind = joined(sim);
    }
    global_values.push_back({joined(spellings), kind});
  }

  std::string out =
      "# bash completion for zemctl, made by `zemctl --bash-completion` from zemctl's own tables\n"
      "# (its options, its commands with their usage lines and options): do not edit.\n"
      "\n"
      "# _zemctl_complete KIND WORD: COMPREPLY for a word of this kind: :file, :port (device\n"
      "# paths), :reader (the readers of the configuration files), or a list of words.\n"
      "_zemctl_complete() {\n"
      "  case $1 in\n"
      "    :file)\n"
      "      compopt -o filenames 2>/dev/null\n"
      "      mapfile -t COMPREPLY < <(compgen -f -- \"$2\") ;;\n"
      "    :port)\n"
      "      compopt -o filenames 2>/dev/null\n"
      "      mapfile -t COMPREPLY < <(compgen -f -- \"${2:-/dev/tty}\") ;;\n"
      "    :reader)\n"
      "      local files=(\"${XDG_CONFIG_HOME:-$HOME/.config}/zemdrv/zemctl.toml\" /etc/zemdrv/zemctl.toml)\n"
      "      mapfile -t COMPREPLY < <(compgen -W \"$(sed -n 's/^\\[reader\\.\\([A-Za-z0-9_-]*\\)\\].*/\\1/p' \\\n"
      "        \"${files[@]}\" 2>/dev/null)\" -- \"$2\") ;;\n"
      "    *)\n"
      "      mapfile -t COMPREPLY < <(compgen -W \"$1\" -- \"$2\") ;;\n"
      "  esac\n"
      "}\n"
      "\n"
      "_zemctl() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=''\n"
      "  (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  COMPREPLY=()\n"
      "  # zemctl's options, up to the command.\n"
      "  local i=1 command=''\n"
      "  while (( i < COMP_CWORD )); do\n"
      "    case ${COMP_WORDS[i]} in\n"
      "      " +
      [&] {
        std::string alternatives;
        for (const std::string& v : global_valued) alternatives += (alternatives.empty() ? "" : "|") + v;
        return alternatives;
      }() +
      ") (( i += 2 )) ;;\n"
      "      --) command=${COMP_WORDS[i+1]}; (( i += 2 )); break ;;\n"
      "      -*) (( i += 1 )) ;;\n"
      "      *) command=${COMP_WORDS[i]}; (( i += 1 )); break ;;\n"
      "    esac\n"
      "  done\n"
      "  if [[ -z $command ]]; then\n"
      "    case $prev in\n";
  for (const ValueCase& v : global_values) {
    std::string pattern = v.pattern;
    std::replace(pattern.begin(), pattern.end(), ' ', '|');
    out += "      " + pattern + ") " + complete_call(v.kind) + "; return ;;\n";
  }
  out += "    esac\n"
         "    if [[ $cur == -* ]]; then\n"
         "      " + complete_call(joined(global)) + "\n"
         "    else\n"
         "      " + complete_call(command_names) + "\n"
         "    fi\n"
         "    return\n"
         "  fi\n"
         "  # The command's own options and arguments.\n"
         "  local options='' valued='' value=- variadic=0\n"
         "  local -a args=()\n"
         "  case $command in\n";
  for (const Command* c : all) out += command_case(*c, command_names);
  out += "  esac\n"
         "  if [[ $value != - ]]; then\n"
         "    [[ -n $value ]] && _zemctl_complete \"$value\" \"$cur\"\n"
         "    return\n"
         "  fi\n"
         "  # Which argument the word is: options and their values do not count.\n"
         "  local n=0\n"
         "  while (( i < COMP_CWORD )); do\n"
         "    local w=${COMP_WORDS[i]}\n"
         "    if [[ $w == --* ]]; then\n"
         "      [[ $w != *=* && \" $valued \" == *\" $w \"* ]] && (( i += 1 ))\n"
         "    else\n"
         "      (( n += 1 ))\n"
         "    fi\n"
         "    (( i += 1 ))\n"
         "  done\n"
         "  if [[ $cur == -* && -n $options ]]; then\n"
         "    _zemctl_complete \"$options\" \"$cur\"\n"
         "    return\n"
         "  fi\n"
         "  local kind=''\n"
         "  if (( n < ${#args[@]} )); then\n"
         "    kind=${args[n]}\n"
         "  elif (( variadic && ${#args[@]} > 0 )); then\n"
         "    kind=${args[${#args[@]}-1]}\n"
         "  fi\n"
         "  [[ -n $kind ]] && _zemctl_complete \"$kind\" \"$cur\"\n"
         "}\n"
         "complete -F _zemctl zemctl\n";
  return out;
}

}  // namespace zemctl
