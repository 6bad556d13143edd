// SPDX-License-Identifier: Apache-2.0
// Command tables: a family lists its reader commands once, each code beside its name.
// One list gives both the code constants that the family's command descriptions use
// and the rows that the trace decoder names the commands by:
//
//   #define ZEMD_COMMANDS(X) X(kCmdReadBlock, 0x82) X(kCmdWriteBlock, 0x42)
//   ZEM_COMMAND_TABLE(ZEMD_COMMANDS, "zemd", kOn1356MHz, CommandFrames::classic)
//
// declares kCmdReadBlock = 0x82 and kCmdWriteBlock = 0x42, and kCommandTable, whose rows
// are {0x82, "ReadBlock"} and {0x42, "WriteBlock"}. The family hands the table out
// through its command_table(); generic/command_names.cpp collects them.
#pragma once

#include <cstdint>
#include <span>

namespace zem {

struct CommandName {
  uint8_t code = 0;
  const char* name = "";
};

// The bands a family's commands are sent on (a mask).
inline constexpr uint32_t kOn125kHz = 1;
inline constexpr uint32_t kOn1356MHz = 2;
inline constexpr uint32_t kOn868MHz = 4;
inline constexpr uint32_t kOnEveryBand = kOn125kHz | kOn1356MHz | kOn868MHz;

// The frames a table's commands go out in: classic frames whatever the protocol type
// (classic exchanges, and frame exchanges of protocol type 3), protocol-2 frames,
// intprotv4 frames, LEN frames (direct or tunnelled: a reader module that speaks
// nothing else), or the frames of the protocol type in use. A family with commands of
// more than one kind keeps a table for each.
enum class CommandFrames : uint8_t { classic, sum, intprotv4, len, current };

struct CommandTable {
  const char* family = "";
  uint32_t bands = kOnEveryBand;
  CommandFrames frames = CommandFrames::classic;
  std::span<const CommandName> commands;
};

// A row from a constant's name: "kCmdReadBlock" names the command "ReadBlock". A
// constant without the kCmd prefix does not compile.
consteval CommandName command_row(uint8_t code, const char* constant) {
  const char prefix[] = "kCmd";
  for (int i = 0; i < 4; ++i) {
    if (constant[i] != prefix[i]) throw "a command constant is named kCmd...";
  }
  return CommandName{code, constant + 4};
}

}  // namespace zem

#define ZEM_COMMAND_CODE(constant, code) constexpr uint8_t constant = code;
#define ZEM_COMMAND_ROW(constant, code) ::zem::command_row(code, #constant),
// The code constants of a list of X(constant, code), its rows (an array named rows) and
// the table named table.
#define ZEM_COMMAND_TABLE_AS(table, rows, list, family, bands, frames) \
  list(ZEM_COMMAND_CODE)                                               \
  constexpr ::zem::CommandName rows[] = {list(ZEM_COMMAND_ROW)};       \
  constexpr ::zem::CommandTable table{family, bands, frames, rows};
// The same, as kCommandTable with its rows kCommandNames: a family's only table.
#define ZEM_COMMAND_TABLE(list, family, bands, frames) \
  ZEM_COMMAND_TABLE_AS(kCommandTable, kCommandNames, list, family, bands, frames)
