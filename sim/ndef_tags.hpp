// SPDX-License-Identifier: Apache-2.0
// What the NDEF tests and demos need of the virtual reader: blank transponders for
// formatting, and a reader that loses the transponder after a number of commands, as
// when a tag is pulled away from the reader in the middle of a write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "sim/iso14443a.hpp"
#include "sim/iso15693.hpp"
#include "sim/reader.hpp"

namespace zem::sim {

// Clears the capability container and the data area, as on a part that was never
// formatted (the NTAG's one-time container page included).
void make_blank(Iso14443aTag& tag);
void make_blank(Iso15693Tag& tag);

// Counts the requests of the given commands; once `commands` of them were answered,
// every further one is answered "no transponder" (status 0x01) and changes nothing.
// end() gives the reader back its ordinary handlers.
class TagLoss {
 public:
  using Key = std::pair<FrameKind, uint16_t>;
  TagLoss(Reader& reader, std::vector<Key> keys, size_t commands);
  ~TagLoss() { end(); }
  TagLoss(const TagLoss&) = delete;
  TagLoss& operator=(const TagLoss&) = delete;

  // True once a request was refused.
  bool happened() const { return state_->refused > 0; }
  void end();

 private:
  struct State {
    size_t left = 0;
    size_t refused = 0;
  };
  Reader& reader_;
  std::vector<Key> keys_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  bool active_ = true;
};

// The reader commands that reach Type 2 pages (0xC9 read, 0xCA write) and ISO 15693
// blocks (0x43 read, 0x65 write, addressed) in a frame kind.
std::vector<TagLoss::Key> type2_commands();
std::vector<TagLoss::Key> type5_commands(FrameKind kind);

}  // namespace zem::sim
