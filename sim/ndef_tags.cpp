// SPDX-License-Identifier: Apache-2.0
#include "sim/ndef_tags.hpp"

#include <algorithm>

#include "sim/install.hpp"

namespace zem::sim {
namespace {

constexpr uint8_t kStatusNoTransponder = 0x01;
// The NTAG21x keep five configuration pages after the user memory (dynamic lock,
// two configuration pages, password, PACK); a blank part has them as shipped.
constexpr size_t kNtagConfigPages = 5;

}  // namespace

void make_blank(Iso14443aTag& tag) {
  Bytes& m = tag.memory();
  const size_t end = m.size() > (kNtagConfigPages + 4) * 4 ? m.size() - kNtagConfigPages * 4 : m.size();
  std::fill(m.begin() + 12, m.begin() + static_cast<long>(end), uint8_t{0});
}

void make_blank(Iso15693Tag& tag) {
  Bytes& m = tag.memory();
  std::fill(m.begin() + static_cast<long>(tag.first_user_block() * tag.block_size()), m.end(), uint8_t{0});
}

TagLoss::TagLoss(Reader& reader, std::vector<Key> keys, size_t commands)
    : reader_(reader), keys_(std::move(keys)) {
  state_->left = commands;
  for (const Key& key : keys_) {
    reader_.set_handler(key.first, key.second, [state = state_](Reader&, const Request&) -> Answer {
      if (state->left == 0) {
        ++state->refused;
        return status_only(kStatusNoTransponder);
      }
      --state->left;
      return pass();
    });
  }
}

void TagLoss::end() {
  if (!active_) return;
  active_ = false;
  reader_.clear_handlers();
}

std::vector<TagLoss::Key> type2_commands() { return {{FrameKind::classic, 0xC9}, {FrameKind::classic, 0xCA}}; }

std::vector<TagLoss::Key> type5_commands(FrameKind kind) { return {{kind, 0x43}, {kind, 0x65}}; }

// An NTAG216 with an empty NDEF message (zemsim --demo ntag216). In the field of every
// demo ("all") the NTAG213 of "iso14443a" is placed first and answers first.
void install_ndef_tags(Registry& registry) {
  registry.demo("ntag216", [](Reader& r) {
    r.field().place<Iso14443aTag>(Iso14443aKind::ntag216, Bytes{0x04, 0x21, 0x6E, 0xDE, 0xF0, 0x5C, 0x80});
  });
}

}  // namespace zem::sim
