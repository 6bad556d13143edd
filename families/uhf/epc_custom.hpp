// SPDX-License-Identifier: Apache-2.0
// Dialogues with one EPC Gen 2 transponder through the long-range reader, and the
// signal strength of the last transponder reply.
//
// A dialogue has three steps: open (the reader selects the transponder named by its
// identifier and answers a two-byte transponder handle), one or more commands that
// carry the handle, close. Two families of dialogue exist:
//   - custom commands (sub-command D0): the reader frames the command bits itself;
//   - transparent commands (sub-command D2): the caller gives the bit length of the
//     command, the reply length value and where the handle goes.
// Every request is an intprotv4 frame, command 0x30, access string 01, with a wait of
// 300 ms for the header and 300 ms for the rest; the protocol type is not switched.
//   custom open with EPC E2 80 ..:   02 seq 00 LEN 30 | D0 FF | 01 | 00 E2 80 .. | lo hi
//   custom send:                     ..  30 | D0 FF | 01 | 02 H0 H1 command... | lo hi
//   close:                           ..  30 | D0 FF | 01 | 01 | lo hi
//   transparent execute:             ..  30 | D2 FF | 01 | 02 mode RLhi RLlo N bits cmd(N)
//   signal strength:                 02 seq 00 08 F0 | 30 FF | 01 02 | 00 | lo hi
// The library keeps no dialogue state: the handle travels from the open reply into
// the commands through the caller (or through the sequences custom() and
// custom_ext(), which always close a dialogue they opened).
//
// Results: 0, the reader's non-zero status, 63 (no handle, failed write, short or
// corrupt reply, a reply without the data the step needs or with more than 255 data
// bytes, a request longer than one frame), 79 (a request that the caller's arguments cannot make: unknown step, null
// or too long data). Length-prefixed outputs need 256 bytes; null outputs are not
// written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/driver.hpp"
#include "families/uhf/epc.hpp"

namespace zem::uhf {

inline constexpr uint8_t kSubCustom = 0xD0;
inline constexpr uint8_t kSubTransparent = 0xD2;
inline constexpr uint8_t kSubRssi = 0x30;

// Steps of a custom dialogue.
inline constexpr uint8_t kStepOpen = 0;
inline constexpr uint8_t kStepClose = 1;
inline constexpr uint8_t kStepSend = 2;

// The most bytes of custom data one send carries (handle included).
inline constexpr uint8_t kMaxCustomData = 32;
// Size of a length-prefixed reply output.
inline constexpr size_t kDialogueReplySize = 256;

// One custom step: open (target), close, or send (custom_data, length-prefixed, at
// most 32 bytes: the handle and the command). Open and send write the reply data to
// reply as a length-prefixed string; a reply without data gives 63.
uint32_t direct_custom_command(Driver& d, int32_t handle, const Target& target, uint8_t step,
                               const uint8_t* custom_data, uint8_t* reply);

// The whole custom dialogue: open, send [handle, command...], close. command is
// length-prefixed (at most 30 bytes, else 79 without traffic). reply receives what
// the transponder answered, without the handle that the reader echoes first. The
// close is sent whenever the open succeeded, also after a failed send.
uint32_t custom(Driver& d, int32_t handle, const Target& target, const uint8_t* command,
                uint8_t* reply);

// Transparent dialogue steps. The open writes the reply data (the handle first) to
// reply; the close returns the reader's status.
uint32_t transparent_open(Driver& d, int32_t handle, const Target& target, uint8_t* reply);
uint32_t transparent_close(Driver& d, int32_t handle);

struct TransparentCommand {
  uint8_t mode = 1;                  // the reader's transparent mode byte
  uint32_t reply_length = 0;         // the low 16 bits are sent, high byte first
  uint8_t bits_in_last = 0;          // valid bits of the last command byte; 0 = all 8
  uint8_t count = 0;                 // command bytes
  const uint8_t* bytes = nullptr;
  bool append_handle = false;        // join the transponder handle after the command bits
  const uint8_t* transponder_handle = nullptr;  // 2 bytes
};
// The execute step. A request that does not fit one frame gives 63; null command
// bytes (count > 0), a null handle to append, or a handle to join after an empty
// command with a bits value other than 0, or after more than 8 bits in the last
// byte, give 79. Nothing is sent then.
uint32_t transparent_execute(Driver& d, int32_t handle, const TransparentCommand& command,
                             uint8_t* reply);

// The whole transparent dialogue: open, execute with the handle appended (mode 2
// when mode_flag is not 0, else 1), close. reply receives the execute's reply data.
uint32_t custom_ext(Driver& d, int32_t handle, const Target& target, uint8_t count,
                    const uint8_t* command, uint8_t bits_in_last, uint32_t reply_length,
                    uint8_t mode_flag, uint8_t* reply);

// Joins the 16 handle bits directly after the last valid bit of a command of n bytes
// (bits_in_last valid bits in byte n-1, 0 = all 8): the unused low bits of that byte
// are cleared first; with n = 0 or bits_in_last of 8 or more the handle bytes follow
// whole. bytes needs n + 2 bytes; the new count n + 2 is returned.
size_t join_handle(uint8_t* bytes, size_t n, uint8_t bits_in_last, const uint8_t* transponder_handle);

// The reader's measure of the last transponder reply: the first reply data byte.
uint32_t get_last_rssi(Driver& d, int32_t handle, uint8_t* rssi);

}  // namespace zem::uhf
