// SPDX-License-Identifier: Apache-2.0
// EPC Class 1 Gen 2 transponders in the virtual reader, and the long-range reader's
// EPC commands (intprotv4 command 0x30) that act on them.
//
// A transponder has the four banks of a Gen 2 chip in their real sizes:
//   0 reserved: kill password (2 words), access password (2 words)
//   1 EPC:      stored CRC (word 0), protocol control PC (word 1), the EPC (6 or 8 words)
//   2 TID:      12 bytes, class identifier E2 first
//   3 user:     64 bytes unless told otherwise
// The EPC that an inventory reports is the one the PC word announces, so a host that
// rewrites the EPC bank changes what the reader finds.
//
// Lock state follows the Gen 2 lock payload (20 bits, mask in bits 19..10, action in
// bits 9..0, two bits per area: kill password, access password, EPC, TID, user). An
// area whose write-lock bit is set refuses writes (the reader never opens a secured
// session); a password area whose read-lock bit is set refuses reads too; a permalock
// bit makes the area's lock bits final.
//
// The reader's requests (data after command 0x30): sub-command, FF, access byte, then
//   10 inventory   01 [extended [filter: bank, EBV pointer (3), bit count, mask]]
//   12 read        01 bank, word address (3), word count, target identifier
//   14 write       00 bank, word address (3), word (2), target identifier
//   16 kill        00 password (4), option, target identifier
//   18 lock        00 payload << 4 (3), target identifier
// A target of 0 bytes addresses the first living transponder; otherwise the first whose
// EPC begins with the target's bytes. The inventory answers the count, then a length
// byte and the EPC per transponder, as many as one reply frame carries.
//
// Statuses: 01 unknown sub-command or access, 02 a request of the wrong layout,
// 03 memory overrun, 04 memory locked, 0F kill refused (wrong or zero password),
// 24 no such transponder in the field, 27 the transponder does not answer a custom or
// transparent command (sim/epc_custom.hpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "sim/frames.hpp"
#include "sim/reader.hpp"

namespace zem::sim {

inline constexpr uint8_t kEpcStatusUnknown = 0x01;
inline constexpr uint8_t kEpcStatusLayout = 0x02;
inline constexpr uint8_t kEpcStatusOverrun = 0x03;
inline constexpr uint8_t kEpcStatusLocked = 0x04;
inline constexpr uint8_t kEpcStatusKillRefused = 0x0F;
inline constexpr uint8_t kEpcStatusNoTransponder = 0x24;
inline constexpr uint8_t kEpcStatusNoAnswer = 0x27;

enum class EpcArea : uint8_t { kill_password = 0, access_password = 1, epc = 2, tid = 3, user = 4 };

class EpcTag : public Transponder {
 public:
  // epc: 12 bytes (96 bits) or 16 bytes (128 bits), or any even length up to 62.
  explicit EpcTag(Bytes epc, Bytes tid = {}, size_t user_bytes = 64);
  std::string name() const override { return "epc-gen2"; }

  // The EPC as the PC word announces it (also the Transponder id).
  const Bytes& epc() const { return id(); }

  // Bank bytes (0..3); an unknown bank is empty.
  const Bytes& bank(uint8_t bank) const;

  // Word and byte access as the reader's commands do it: 0 or a status.
  uint8_t read_words(uint8_t bank, size_t word, size_t count, Bytes* out) const;
  uint8_t write_word(uint8_t bank, size_t word, uint8_t high, uint8_t low);
  uint8_t read_bytes(uint8_t bank, size_t offset, size_t n, Bytes* out) const;
  uint8_t write_bytes(uint8_t bank, size_t offset, const Bytes& data);

  // Applies a lock payload: 0, or kEpcStatusLocked when a permalocked area would change.
  uint8_t apply_lock(uint32_t payload);
  bool write_locked(EpcArea area) const { return locks_[static_cast<size_t>(area)][0]; }
  bool permalocked(EpcArea area) const { return locks_[static_cast<size_t>(area)][1]; }

  void set_kill_password(uint32_t password);
  void set_access_password(uint32_t password);
  uint32_t kill_password() const;
  // Kills the transponder when the password matches and is not 0; 0 or a status.
  uint8_t kill(uint32_t password);
  bool killed() const { return killed_; }

  // Whether the select filter (bank, bit pointer, bit count, mask) matches.
  bool matches(uint8_t bank, size_t bit_pointer, size_t bit_count, const Bytes& mask) const;

  // A manufacturer command in a custom dialogue (the bytes after the handle): 0 with
  // the transponder's answer, or a status. A plain Gen 2 chip knows none
  // (kEpcStatusNoAnswer); models of transponders with commands of their own override it.
  virtual uint8_t custom_command(const Bytes& command, Bytes* answer);
  // A command in a transparent dialogue: bit_count bits from the most significant bit
  // of bits[0] on, the handle already taken off. 0 with the answer, or a status.
  virtual uint8_t transparent_command(const Bytes& bits, size_t bit_count, Bytes* answer);

  // The signal strength the reader measures on this transponder's replies.
  uint8_t rssi = 0x50;

 private:
  Bytes& bank_ref(uint8_t bank);
  EpcArea area_of(uint8_t bank, size_t offset) const;
  bool area_writable(uint8_t bank, size_t offset, size_t n) const;
  void refresh_epc();  // after a write to the EPC bank

  std::array<Bytes, 4> banks_;
  std::array<std::array<bool, 2>, 5> locks_{};  // per area: write (read) lock, permalock
  bool killed_ = false;
};

// What the reader remembers of the air: the signal strength of the last transponder
// reply (reader.state<EpcRadio>()).
struct EpcRadio {
  uint8_t last_rssi = 0;
};
// Every command that hears a transponder's reply notes it.
void note_reply(Reader& reader, const EpcTag& tag);

// Further sub-commands of command 0x30 (custom commands, sensor reads) are added here
// rather than taking over the command: the handler sees the whole request.
struct EpcSubcommands {
  std::map<uint8_t, Handler> handlers;
};
void add_epc_subcommand(Registry& registry, uint8_t sub, Handler handler);

// The first living EpcTag whose EPC begins with target (any when target is empty).
EpcTag* find_epc_tag(Field& field, const Bytes& target);

// Decodes an EBV bit pointer left-aligned in three bytes.
size_t decode_ebv(const uint8_t* three);

}  // namespace zem::sim
