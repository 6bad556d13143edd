// SPDX-License-Identifier: Apache-2.0
#include "generic/command_names.hpp"

#include "core/frames.hpp"
#include "families/classic/icode1.hpp"
#include "families/classic/icu.hpp"
#include "families/classic/lf_identifiers.hpp"
#include "families/classic/zemd.hpp"
#include "families/classic/zemg.hpp"
#include "families/hf/iso14443a.hpp"
#include "families/hf/iso15693.hpp"
#include "families/hf/legic_module.hpp"
#include "families/hf/legic_reads.hpp"
#include "families/hf/myd.hpp"
#include "families/hf/passthrough.hpp"
#include "families/hf/picotag.hpp"
#include "families/hf/zemk.hpp"
#include "families/sensors/tarn.hpp"
#include "families/sensors/tarnq.hpp"
#include "families/sensors/zemlog.hpp"
#include "families/uhf/lr_commands.hpp"
#include "families/zema/bus.hpp"
#include "families/zema/zeml.hpp"
#include "families/zema/zeml_sensor.hpp"
#include "families/zema/zemp.hpp"
#include "generic/hf_band.hpp"
#include "generic/search_mode.hpp"
#include "reader/reader_control.hpp"
#include "reader/reader_key.hpp"

namespace zem::command_names {
namespace {

using Table = const CommandTable& (*)();

// The reader's own commands first, then the families by band.
constexpr Table kTables[] = {
    reader::command_table,
    reader::frame_command_table,
    reader::key_command_table,
    search::command_table,
    hf_band::command_table,
    hf_band::sum_command_table,
    lf::command_table,
    zemd::command_table,
    ic1::command_table,
    zemg::command_table,
    icu::command_table,
    picotag::command_table,
    zemk::command_table,
    hf::iso14443a_command_table,
    hf::iso15693_command_table,
    hf::myd_command_table,
    hf::passthrough_command_table,
    hf::passthrough_classic_command_table,
    legic::reads_command_table,
    legic::module_command_table,
    tarn::command_table,
    tarnq::command_table,
    zemlog::command_table,
    zeml::command_table,
    zeml_sensor::command_table,
    zemp::command_table,
    bus::command_table,
    uhf::command_table,
};

uint32_t band_bits(int32_t band) {
  switch (band) {
    case 125: return kOn125kHz;
    case 1356: return kOn1356MHz;
    case 868: return kOn868MHz;
    default: return kOnEveryBand;
  }
}

// Whether frames of the kind (0: any) carry the table's commands.
bool carries(CommandFrames frames, int32_t kind) {
  switch (frames) {
    case CommandFrames::classic: return kind == 0 || kind == kProtocolClassic;
    case CommandFrames::sum: return kind == 0 || kind == kProtocolSum;
    case CommandFrames::intprotv4: return kind == 0 || kind == kProtocolIntprotV4;
    case CommandFrames::len: return kind == 0 || kind == kProtocolLen || kind == kProtocolTunnel;
    case CommandFrames::current: return true;
  }
  return true;
}

}  // namespace

const Found* find(uint32_t code, int32_t band, int32_t kind, uint32_t index, Found* out) {
  if (out == nullptr || code > 0xFF) return nullptr;
  const uint32_t bits = band_bits(band);
  for (Table table : kTables) {
    const CommandTable& t = table();
    if ((t.bands & bits) == 0 || !carries(t.frames, kind)) continue;
    for (const CommandName& c : t.commands) {
      if (c.code != code) continue;
      if (index-- == 0) {
        *out = Found{t.family, c.name};
        return out;
      }
    }
  }
  return nullptr;
}

}  // namespace zem::command_names
