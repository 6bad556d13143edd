// SPDX-License-Identifier: Apache-2.0
#include "generic/hf_band.hpp"

#include <cstring>

#include "core/command_names.hpp"
#include "core/exchange.hpp"
#include "core/frames.hpp"
#include "core/link.hpp"
#include "core/settings.hpp"
#include "families/classic/icode1.hpp"
#include "families/classic/icu.hpp"
#include "families/classic/zemd.hpp"
#include "families/classic/zemg.hpp"
#include "families/hf/iso14443a.hpp"
#include "families/hf/iso15693.hpp"
#include "families/hf/legic_module.hpp"
#include "families/hf/legic_reads.hpp"
#include "families/hf/myd.hpp"
#include "families/hf/picotag.hpp"
#include "families/hf/zemk.hpp"
#include "families/sensors/tarn.hpp"
#include "families/uhf/lr_settings.hpp"
#include "families/zema/zeml.hpp"
#include "generic/band.hpp"
#include "generic/hf_module.hpp"
#include "reader/reader_control.hpp"
#include "reader/transponder_types.hpp"

namespace zem::hf_band {
namespace {

// The 13.56 MHz reader's temperature sensor, and its identification under protocol type 2.
#define HF_BAND_COMMANDS(X) X(kCmdReaderTemperature, 0xED)
ZEM_COMMAND_TABLE(HF_BAND_COMMANDS, "13.56 MHz reader", kOn1356MHz, CommandFrames::classic)
#define HF_BAND_SUM_COMMANDS(X) X(kCmdReaderId, 0x99)
ZEM_COMMAND_TABLE_AS(kSumCommandTable, kSumCommandNames, HF_BAND_SUM_COMMANDS, "13.56 MHz reader", kOn1356MHz,
                     CommandFrames::sum)

using band::Deadline;
using band::low8;

using ProbeFn = uint32_t (*)(Driver&, int32_t, uint8_t*);

// zemg and PicoTag transponders answer the same UID command; bit 0x20 of their
// configuration byte 5 tells the two kinds of each apart.
uint32_t config_flag_type(Driver& d, int32_t handle, uint8_t flagged, uint8_t plain) {
  uint8_t config[zemg::kConfigResultSize] = {};
  const uint32_t result = zemg::read_config_block(d, handle, zemg::kIdentifySelector, config);
  // On failure the stored type stays as it was, and the calling probe fails too although its UID
  // was read.
  if (result != kOk) return result;
  // The first byte of the result is not configuration data, so configuration byte 5 is at
  // config[6].
  const bool flag = (config[1 + zemg::kConfigFlagByte] & zemg::kConfigFlag) != 0;
  drv_set_transponder_type(d, flag ? flagged : plain);
  return kOk;
}

// low8 keeps the low byte of the family's code, so 0x13F reaches the chain as 0x3F (63).
uint32_t probe_zeml(Driver& d, int32_t h, uint8_t* id) { return low8(zeml::read_ro_code(d, h, id)); }
uint32_t probe_zemd_read_only(Driver& d, int32_t h, uint8_t* id) {
  return low8(zemd::read_ro_readonly(d, h, id));
}
uint32_t probe_zemd_code(Driver& d, int32_t h, uint8_t* id) { return low8(zemd::read_ro_code(d, h, id)); }
uint32_t probe_zemg(Driver& d, int32_t h, uint8_t* id) {
  const uint32_t result = zemg::read_uid(d, h, id);
  // The UID alone does not settle the type: both reads must succeed, or the chain goes on to its
  // next family with this code.
  return result != kOk ? result : config_flag_type(d, h, band::kTypeZemgFlagged, zemg::kType);
}
uint32_t probe_picotag(Driver& d, int32_t h, uint8_t* id) {
  const uint32_t result = picotag::read_uid(d, h, id);
  return result != kOk ? result : config_flag_type(d, h, band::kTypePicoTagFlagged, picotag::kType);
}
uint32_t probe_zemk(Driver& d, int32_t h, uint8_t* id) { return zemk::read_uid(d, h, 255, 0, id); }
uint32_t probe_legic(Driver& d, int32_t h, uint8_t* id) {
  // The chain has no use for the kind, so it is received here and dropped.
  uint8_t kind = 0;
  return legic::read_uid_classic(d, h, &kind, id);
}

// One family of the chain, tried only when its mask bit is set. A probe that returns 0 must have
// left a length-prefixed identifier in the chain's 64-byte buffer.
struct Probe {
  uint32_t mask_bit;
  ProbeFn probe;
  uint8_t type;  // stored on success; 0: the probe stores its own
};

// The fixed order of the probe chain. Each probe writes its identifier into a buffer
// of the chain's that is zeroed first, so the bytes after a short identifier are 0
// and only the identifier itself reaches the caller.
constexpr Probe kProbes[] = {
    {kMaskIso15693, hf::read_uid, 0},
    {kMaskZemk, probe_zemk, zemk::kType},
    {kMaskZeml, probe_zeml, band::kTypeZeml},
    {kMaskZemdReadOnly, probe_zemd_read_only, zemd::kTypeReadOnly},
    {kMaskZemg, probe_zemg, 0},
    {kMaskIcu, icu::read_uid, icu::kType},
    {kMaskPicoTag, probe_picotag, 0},
    {kMaskIcode1, ic1::read_serial, ic1::kType},
    {kMaskZemdCode, probe_zemd_code, zemd::kTypeReadOnlyCode},
    {kMaskLegic, probe_legic, legic::kType},
    {kMaskIso14443a, hf::mifare_ul_c_read_uid, reader::kTypeIso14443a},
};

// Identification by protocol type; a protocol type without a row gives 63.
struct IdentifyRow {
  int32_t protocol;
  uint32_t (*identify)(Driver&, int32_t, uint8_t*);  // null: not supported (79)
};

constexpr IdentifyRow kIdentify[] = {
    {kProtocolClassic, probe_chain},
    {kProtocolLen, hf_module::identify},
    {kProtocolTunnel, hf_module::identify},
    {kProtocolMode4099, nullptr},
};

// Reader identification at protocol type 2: command 0x99 without data.
constexpr FrameCommand kSumReaderId{.command = kCmdReaderId, .protocol = kProtocolSum};

uint32_t sum_reader_id(Driver& d, int32_t handle, uint32_t* reader_id, uint8_t* data) {
  ExchangeFrame frame;
  const uint32_t result = frame_exchange(d, handle, kSumReaderId, nullptr, nullptr, nullptr, frame);
  if (result != kOk) return result;
  // The identifier needs at least one data byte, so an empty reply is a failure even though the
  // exchange succeeded.
  const uint32_t n = frame.data_received();
  if (n == 0) return kFailure;
  if (data != nullptr) frame.copy_data(data, reader::kDataStringSize);
  const uint8_t* bytes = frame.data();
  // Low byte first: data 34 12 gives 0x1234, and a single byte 34 gives 0x34.
  if (reader_id != nullptr) *reader_id = bytes[0] + (n > 1 ? bytes[1] * 256u : 0u);
  return kOk;
}

uint32_t zemr_reader_id(Driver& d, int32_t handle, uint32_t* reader_id, uint8_t* data) {
  return reader::zemr_read_reader_id(d, handle, reader_id, data);
}

// A reader of protocol type 4099 has no identification: identifier 0, no data.
uint32_t no_reader_id(Driver&, int32_t, uint32_t* reader_id, uint8_t* data) {
  if (reader_id != nullptr) *reader_id = 0;
  if (data != nullptr) data[0] = 0;
  return kOk;
}

struct ReaderIdRow {
  int32_t protocol;
  uint32_t (*read)(Driver&, int32_t, uint32_t*, uint8_t*);
};

// Unlike in kIdentify, a protocol type without a row gives 79 here, and type 4099 succeeds with an
// empty answer.
constexpr ReaderIdRow kReaderIds[] = {
    {kProtocolSum, sum_reader_id},
    {kProtocolClassic, zemr_reader_id},
    {kProtocolIntprotV4, uhf::read_reader_id_intprotv4},
    {kProtocolTunnel, uhf::read_reader_id_intprotv4},
    {kProtocolLen, legic::reader_id},
    {kProtocolMode4099, no_reader_id},
};

// The reader's temperature sensor (0xED), asked in a low and a high range. Waiting
// input is kept; the reply is 01 status 02, the raw value low byte first, and the CRC.
constexpr ClassicCommand reader_temperature_command(uint32_t wait_ms) {
  return ClassicCommand{.command = kCmdReaderTemperature,
                        .flush = false,
                        .wait_ms = wait_ms,
                        .wait_count = 5,
                        .shape = ReplyShape::header_then,
                        .reply_size = 5,
                        .rest_size = 2,
                        .status = StatusCheck::before_rest};
}

// Keeps a request together with the formula for its raw value, because the same raw number means a
// different temperature in each range.
struct TemperatureRange {
  ClassicCommand command;
  uint8_t request[3];
  double (*convert)(uint32_t raw);
};

// The low range must stay first, as reader_temperature picks the rows by index. A raw value of 800
// is 800 * 0.169 - 98.1 = 37.1 in the low range, but about 117.1 in the high one.
const TemperatureRange kTemperatureRanges[] = {
    {reader_temperature_command(70), {0x02, 0x01, 0x00},
     [](uint32_t raw) { return raw * 0.169 - 92.7 - 5.4; }},
    {reader_temperature_command(100), {0x03, 0x01, 0x01},
     [](uint32_t raw) { return ((raw * 0.2929 + 300) * 4 - 744) / 11.9; }},
};
// Above this the low range is no longer accurate and the high range is measured.
constexpr double kLowRangeLimit = 60.0;

uint32_t measure(Driver& d, int32_t handle, const TemperatureRange& range, double* temperature,
                 uint8_t* data) {
  ClassicReply reply;
  const uint32_t result =
      classic_exchange(d, handle, range.command, range.request, sizeof range.request, &reply);
  if (result != kOk) return result;
  // The value follows the three bytes 01, status and 02. Low byte first, E8 03 is 1000, which the
  // low range converts to 70.9.
  const uint8_t* raw = reply.frame + 3;
  if (data != nullptr) std::memcpy(data, raw, 2);
  *temperature = range.convert(raw[0] + raw[1] * 256u);
  return kOk;
}

uint32_t tarnv(Driver& d, int32_t handle, double* temperature, uint8_t* data) {
  // The raw bytes are collected here first, so that the caller's data changes only on success.
  uint8_t raw[2] = {};
  const uint32_t result = low8(tarn::get_temperature_tarnv(d, handle, temperature, raw));
  if (result == kOk && data != nullptr) std::memcpy(data, raw, sizeof raw);
  return result;
}

}  // namespace

const CommandTable& command_table() { return kCommandTable; }
const CommandTable& sum_command_table() { return kSumCommandTable; }

uint32_t probe_chain(Driver& d, int32_t handle, uint8_t* identifier) {
  return probe_chain(d, handle, identifier, d.settings.system_mask);
}

uint32_t probe_chain(Driver& d, int32_t handle, uint8_t* identifier, uint32_t mask) {
  uint32_t result = kNoPort;
  for (const Probe& probe : kProbes) {
    if ((mask & probe.mask_bit) == 0) continue;
    uint8_t found[64] = {};
    result = probe.probe(d, handle, found);
    if (result == kOk) {
      if (probe.type != 0) drv_set_transponder_type(d, probe.type);
      band::copy_identifier(found, kMaxIdentifier, identifier);
      return kOk;
    }
    if (is_driver_failure(result)) return result;
  }
  return result;
}

uint32_t identify(Driver& d, uint8_t* identifier) {
  const int32_t handle = get_handle(d);
  if (handle == kNoHandle) return kFailure;
  const IdentifyRow* row = band::find_row(kIdentify, &IdentifyRow::protocol, effective_protocol_type(d));
  if (row == nullptr) return kFailure;
  if (row->identify == nullptr) return kNotSupported;
  // The search fills a local buffer, so a failure leaves the caller's identifier untouched.
  uint8_t found[kIdentifierSize] = {};
  const uint32_t result = row->identify(d, handle, found);
  if (result == kOk) band::copy_identifier(found, kMaxIdentifier, identifier);
  return result;
}

uint8_t inventory_type(const Driver& d, const uint8_t* uid) {
  const uint8_t type = uid[6];
  if (type == reader::kTypeMydCustom && uid[7] == 0xE0 && hf::get_myd_custom_mode(d) == 0) return reader::kTypeMyd;
  return type;
}

uint32_t identify_all(Driver& d, uint8_t* count, uint8_t* identifiers, uint8_t* types) {
  const int32_t handle = get_handle(d);
  if (handle == 0) return kNoPort;
  uint8_t list[hf::kUidListSize] = {};
  uint8_t n = 0;
  bool asked = false;  // the inventory ran (a missing mask bit gives 63, retried)
  const uint32_t result = band::retry_until(
      d, Deadline::from_now(d, d.settings.timeout_ms),
      [&]() -> uint32_t {
        // The mask is looked at again on each attempt. Without the bit nothing is sent, and asked
        // keeps the stop rule from ending the loop, so the call lasts until the timeout.
        asked = (d.settings.system_mask & kMaskIso15693) != 0;
        if (!asked) return kFailure;
        // Each attempt starts empty, so UIDs of a failed attempt do not mix with those of the
        // next.
        std::memset(list, 0, sizeof list);
        n = 0;
        return hf::read_uid_all(d, handle, &n, list);
      },
      [&](uint32_t r) { return asked && is_driver_failure(r); });
  if (result != kOk) return result;
  if (count != nullptr) *count = n;
  for (uint8_t i = 0; i < n; ++i) {
    // UIDs lie 8 bytes apart after one leading byte, the caller's records 9 bytes apart: UID 2 is
    // copied from list + 17 to identifiers + 19, with its length byte at 18.
    const uint8_t* uid = list + 1 + hf::kUidSize * i;
    if (identifiers != nullptr) {
      identifiers[9 * i] = hf::kUidSize;
      std::memcpy(identifiers + 9 * i + 1, uid, hf::kUidSize);
    }
    // Only a lone transponder sets the driver's type, and types is then not written. With two or
    // more, the driver's type stays unchanged.
    if (n == 1) {
      drv_set_transponder_type(d, inventory_type(d, uid));
    } else if (types != nullptr) {
      types[i] = inventory_type(d, uid);
    }
  }
  return kOk;
}

uint32_t read_reader_id(Driver& d, uint32_t* reader_id, uint8_t* data) {
  int32_t handle = kNoHandle;
  // Returns 255 for handle 0 and 63 for no handle before anything is sent.
  if (uint32_t taken = band::take_handle(d, &handle); taken != kOk) return taken;
  const ReaderIdRow* row = band::find_row(kReaderIds, &ReaderIdRow::protocol, effective_protocol_type(d));
  return row != nullptr ? row->read(d, handle, reader_id, data) : kNotSupported;
}

uint32_t reader_temperature(Driver& d, int32_t handle, double* temperature, uint8_t* data) {
  if (handle == kNoHandle || temperature == nullptr) return kFailure;
  *temperature = 0;
  const uint32_t result = measure(d, handle, kTemperatureRanges[0], temperature, data);
  // A low-range result of exactly 60.0 is still accepted; 70.9 leads to the second measurement.
  if (result != kOk || *temperature <= kLowRangeLimit) return result;
  // Success replaces both the temperature and the raw bytes. On failure its code is returned while
  // both still hold the low-range values.
  return measure(d, handle, kTemperatureRanges[1], temperature, data);
}

uint32_t get_temperature(Driver& d, double* temperature, uint8_t* data) {
  const int32_t handle = get_handle(d);
  if (handle == 0) return kNoPort;
  const uint32_t mask = d.settings.system_mask;
  // With the zeml bit set the sensor is asked first, and any failure falls through: to the
  // reader's own sensor if the ISO 15693 bit is set, otherwise to a second try of the sensor.
  if ((mask & kMaskZeml) != 0 && tarnv(d, handle, temperature, data) == kOk) return kOk;
  if ((mask & kMaskIso15693) != 0) return reader_temperature(d, handle, temperature, data);
  return tarnv(d, handle, temperature, data);
}

uint32_t legic_read_uid(Driver& d, int32_t handle, uint8_t* kind, uint8_t* uid) {
  if (effective_protocol_type(d) != kProtocolLen) return legic::read_uid_classic(d, handle, kind, uid);
  // Through the module: the identification with the segment bit, on the caller's handle.
  const uint32_t mask = d.settings.system_mask;
  // identify takes no handle argument, so the caller's handle has to pass through the settings;
  // the old one is kept for restoring.
  const int32_t stored = d.settings.handle;
  d.settings.system_mask = mask | kMaskLegicSegment;
  if (handle != stored) d.settings.handle = handle;
  uint8_t found[kIdentifierSize] = {};
  const uint32_t result = identify(d, found);
  // Both settings are restored before the result is looked at, so a failed search does not leave
  // the segment bit set. With that bit left on, hf_memory.cpp would treat later reads and writes
  // as segment accesses.
  d.settings.handle = stored;
  d.settings.system_mask = mask;
  if (result != kOk) return result;
  // identify limits the length byte to 32, so at most 33 bytes are copied, the length byte
  // included.
  if (uid != nullptr) std::memcpy(uid, found, found[0] + 1u);
  if (kind != nullptr) *kind = legic::kKindModule;
  return kOk;
}

}  // namespace zem::hf_band
