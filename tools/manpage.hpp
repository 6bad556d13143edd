// SPDX-License-Identifier: Apache-2.0
// Pieces of a man page in roff (man macros), for the pages that zemctl and zemsim
// print from their own option tables (`zemctl --man`, `zemsim --man`).
#pragma once

#include <string>
#include <vector>

namespace zem::manpage {

// Text as roff shows it literally: backslashes escaped, a line that would start with a
// control character guarded, and (with minus) every "-" a minus sign, as options and
// commands are typed.
inline std::string escape(const std::string& text, bool minus = false) {
  std::string out;
  bool line_start = true;
  for (char ch : text) {
    if (line_start && (ch == '.' || ch == '\'')) out += "\\&";
    if (ch == '\\') out += "\\e";
    else if (ch == '-' && minus) out += "\\-";
    else out += ch;
    line_start = ch == '\n';
  }
  return out;
}

// A literal word: every "-" a minus sign.
inline std::string literal(const std::string& text) { return escape(text, true); }
inline std::string bold(const std::string& text) { return "\\fB" + literal(text) + "\\fR"; }
inline std::string italic(const std::string& text) { return "\\fI" + literal(text) + "\\fR"; }

// A usage word: placeholders (upper case) in italics, the rest in bold, brackets and
// bars plain.
inline std::string usage(const std::string& text) {
  std::string out, word;
  auto flush = [&] {
    if (word.empty()) return;
    bool upper = false;
    for (char ch : word) upper = upper || (ch >= 'A' && ch <= 'Z');
    out += upper ? italic(word) : bold(word);
    word.clear();
  };
  for (char ch : text) {
    if (ch == '[' || ch == ']' || ch == '|' || ch == ' ') {
      flush();
      out += ch;
    } else {
      word += ch;
    }
  }
  flush();
  return out;
}

// The title line: .TH NAME 1 "" SOURCE MANUAL.
inline std::string title(const std::string& name, const std::string& source) {
  std::string upper;
  for (char ch : name) upper += (ch >= 'a' && ch <= 'z') ? char(ch - 'a' + 'A') : ch;
  // Left-aligned, without hyphenation: option names and paths stay whole.
  return ".TH " + upper + " 1 \"\" \"" + source + "\" \"User Commands\"\n.nh\n.ad l\n";
}

inline std::string section(const std::string& name) { return ".SH " + name + "\n"; }
inline std::string subsection(const std::string& name) { return ".SS \"" + escape(name) + "\"\n"; }
inline std::string paragraph(const std::string& text) { return ".PP\n" + escape(text) + "\n"; }
// A tagged paragraph: the tag (already in roff) on its line, the text below it.
inline std::string tagged(const std::string& tag, const std::string& text) {
  return ".TP\n" + tag + "\n" + escape(text) + "\n";
}
// Lines shown as they are (examples).
inline std::string verbatim(const std::vector<std::string>& lines) {
  std::string out = ".PP\n.nf\n";
  for (const std::string& line : lines) out += literal(line) + "\n";
  return out + ".fi\n";
}

}  // namespace zem::manpage
