// SPDX-License-Identifier: Apache-2.0
#include "families/zema/zema.hpp"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <span>

#include "core/results.hpp"
#include "families/hf/iso15693.hpp"
#include "families/hf/passthrough.hpp"
#include "families/uhf/epc.hpp"
#include "families/uhf/epc_custom.hpp"
#include "families/zema/zema_fields.hpp"
#include "reader/reader_control.hpp"

namespace zem::zema {

namespace {

using Bytes = std::span<const uint8_t>;

// One logger command: its code, the third option byte of the HF pass-through, and the
// UHF parameter byte.
struct Command {
  uint8_t code;
  // Handed to the pass-through by hf_send; commands sent by way of uhf_send do not use it.
  uint8_t hf_option;
  // Follows the command code in the UHF request, before the data length.
  uint8_t uhf_parameter;
};

constexpr Command kInit{kCmdInit, 16, 0x04};
constexpr Command kSetLogMode{kCmdSetLogMode, 8, 0x04};
constexpr Command kSetLogLimits{kCmdSetLogLimits, 8, 0x04};
constexpr Command kSetPassive{kCmdSetPassive, 4, 0x04};
constexpr Command kStartLog{kCmdStartLog, 18, 0x04};
// The UHF parameter is unused: verify_password refuses every interface type that is not HF.
constexpr Command kVerifyPassword{kCmdVerifyPassword, 0, 0};
constexpr Command kSetPassword{kCmdSetPassword, 0, 0x04};
constexpr Command kBattery{kCmdBattery, 0, 0x06};
constexpr Command kLogState{kCmdLogState, 0, 0x0D};
constexpr Command kMeasurementSetup{kCmdMeasurementSetup, 0, 0x14};
// Used for the HF log only; the UHF log is fetched through GenericAccess::read_bytes.
constexpr Command kReadLog{kIsoReadMultipleBlocks, 0, 0};

constexpr size_t kUidSize = 8;
// An HF answer: response flags, then (error code | response data), then 2 check bytes.
constexpr uint32_t kFlagsOnlyAnswer = 3;
constexpr uint32_t kErrorAnswer = 4;
// The flags byte and the 2 check bytes: an answer of length 11 carries 8 data bytes.
constexpr uint32_t kAnswerOverhead = 3;
// Response bytes that each reader takes apart.
constexpr size_t kStateBytes = 8;
constexpr size_t kUhfBatteryBytes = 2;
constexpr size_t kLogBlockBytes = 4;
constexpr size_t kCalibrationBytes = 4;
constexpr size_t kTemperatureBytes = 2;
// Expected reply lengths and option bytes of the pass-through 0x7E.
constexpr uint32_t kCalibrationReplyWithUid = 4;
constexpr uint32_t kCalibrationReplyWithoutUid = 8;
constexpr uint32_t kTemperatureReply = 2;
constexpr uint8_t kCalibrationWriteOption = 16;
// Room for the identifiers of a whole inventory (length-prefixed, one after another).
constexpr size_t kInventorySize = 2048;
constexpr double kLimit4Uhf = 80.0;

// Empty when the interface type belongs to neither band. Callers must test for that before they
// use the value.
std::optional<Band> current_band(const Driver& d) { return band_of(d.settings.interface_type); }

uint8_t low8(uint32_t v) { return static_cast<uint8_t>(v); }

// The response data of an HF read: the bytes after the flags without the 2 check bytes.
struct Response {
  // Points into the reply buffer that hf_read was given, so it is valid only as long as that
  // buffer is.
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// --- 13.56 MHz: the pass-through 0x7C ------------------------------------------

RequestBytes hf_request(const Address& a, uint8_t code, Bytes data) {
  // The order is flags, command code, identifier if there is one, then data. On this path the
  // identifier is 8 bare bytes with no length in front. The flags go out as the caller set them,
  // so they have to agree with whether an identifier follows.
  RequestBytes request;
  request.add(a.flags).add(code);
  if (a.identifier != nullptr) request.add(a.identifier, kUidSize);
  request.add(data.data(), data.size());
  return request;
}

uint32_t hf_send(Driver& d, int32_t handle, const Address& a, const Command& c, Bytes data,
                 uint8_t* reply) {
  // reply comes back length-prefixed: its length is at index 0, the response flags at 1, and the
  // data or an error code from 2. The separate length output is not used here.
  const RequestBytes request = hf_request(a, c.code, data);
  uint32_t length = 0;
  return hf::send_transparent_iso15693(d, handle, request.size(), 0, 0, c.hf_option,
                                       request.raw(), &length, reply);
}

// A write: the response flags of a short answer (0 when accepted), else the error code.
uint32_t hf_write(Driver& d, int32_t handle, const Address& a, const Command& c, Bytes data) {
  uint8_t reply[kRawSize] = {};
  const uint32_t result = hf_send(d, handle, a, c, data, reply);
  if (result != kOk) return result;
  // An answer of 3 bytes holds flags and check bytes, so reply[1] is the result and flags of 0
  // mean accepted. From 4 bytes on, the error code behind the flags is the result: 04 01 0F and
  // two check bytes give 15.
  return reply[0] < kErrorAnswer ? reply[1] : reply[2];
}

// The code an HF answer of flags (and error code) reports: never 0, for such an answer
// carries no data; an answer too short for its flags and check bytes gives 63 too.
uint32_t hf_outcome(const uint8_t* reply) {
  const uint32_t n = reply[0];
  uint32_t code = kFailure;
  if (n == kFlagsOnlyAnswer) code = reply[1];
  if (n == kErrorAnswer) code = reply[2];
  // A read that brought no data must not look like a success, so flags or an error code of 0
  // become 63 here. hf_write differs: there flags of 0 are the normal good answer.
  return code != 0 ? code : kFailure;
}

// A read: the response data, or the answer's outcome when it carries none.
uint32_t hf_read(Driver& d, int32_t handle, const Address& a, const Command& c, Bytes data,
                 uint8_t* reply, Response* response) {
  const uint32_t result = hf_send(d, handle, a, c, data, reply);
  if (result != kOk) return result;
  // One data byte would make an answer of length 4, the same as an error answer, so this function
  // suits only commands that return two or more bytes. get_battery_level expects a single byte and
  // therefore calls hf_send itself.
  if (reply[0] <= kErrorAnswer) return hf_outcome(reply);
  *response = Response{reply + 2, reply[0] - kAnswerOverhead};
  return kOk;
}

// --- 868 MHz: the custom-command dialogue --------------------------------------

uhf::Target uhf_target(const Address& a) {
  if (a.identifier == nullptr) return {};
  // On the UHF path the identifier starts with its length byte, unlike the 8 bare bytes of the HF
  // path. get_log_state does not use this function, because its UHF identifier has no length byte.
  return uhf::Target{a.identifier + 1, a.identifier[0]};
}

// The request L, command, parameter byte, n, data as the custom command (the dialogue
// opens with the target, sends the command behind the transponder handle and closes);
// reply receives the transponder's answer, length-prefixed.
uint32_t uhf_send(Driver& d, int32_t handle, const uhf::Target& target, const Command& c,
                  Bytes data, uint8_t* reply) {
  // prefixed() supplies the leading L. The battery request, with its one data byte 00, goes out as
  // 4, the command code, 06, 01, 00.
  RequestBytes request;
  request.add(c.code).add(c.uhf_parameter).add(static_cast<uint8_t>(data.size()));
  request.add(data.data(), data.size());
  return uhf::custom(d, handle, target, request.prefixed(), reply);
}

uint32_t uhf_write(Driver& d, int32_t handle, const Address& a, const Command& c, Bytes data) {
  // The transponder's answer is received but not examined; the result of the dialogue is the
  // result of the write.
  uint8_t reply[kRawSize] = {};
  return uhf_send(d, handle, uhf_target(a), c, data, reply);
}

// One write command on the path of the interface type.
uint32_t write(Driver& d, int32_t handle, const Address& a, const Command& c, Bytes hf_data,
               Bytes uhf_data) {
  // The caller prepares the data for both bands and the interface type picks one, so a command
  // whose layout differs between the bands needs no branch of its own.
  const std::optional<Band> band = current_band(d);
  if (!band) return kNotSupported;
  if (*band == Band::hf) return hf_write(d, handle, a, c, hf_data);
  return uhf_write(d, handle, a, c, uhf_data);
}

// A length-prefixed copy of n bytes (n <= 255) into out (skipped when null).
void store_string(const uint8_t* data, size_t n, uint8_t* out) {
  // out must have room for n + 1 bytes.
  if (out == nullptr) return;
  out[0] = static_cast<uint8_t>(n);
  std::memcpy(out + 1, data, n);
}

// The fields of a readout into the outputs (null skipped); a field that the band does
// not hold leaves its output alone. 63 when the readout ends before one of them.
uint32_t decode_fields(Band band, std::initializer_list<Field> fields, uint32_t* const* out,
                       const uint8_t* readout) {
  if (readout == nullptr) return kNotSupported;
  // The ends of the fields are checked before anything is written, so a readout that is too short
  // leaves all the outputs as they were.
  for (Field f : fields) {
    if (field_end(band, f) > readout[0]) return kFailure;
  }
  size_t i = 0;
  for (Field f : fields) {
    const std::optional<uint32_t> value = read_field(band, f, readout);
    if (value && out[i] != nullptr) *out[i] = *value;
    // The index moves on for a field the band does not hold as well, which keeps each output
    // pointer lined up with its field. out needs one entry, null or not, for each field in the
    // list.
    ++i;
  }
  return kOk;
}

uint32_t code_of(const Driver& d, double t) { return code_from_temperature(d.settings.interface_type, t); }

}  // namespace

// --- writes ------------------------------------------------------------------------

uint32_t init(Driver& d, int32_t handle, const Address& a, uint32_t d0, uint32_t d1, uint32_t d3) {
  // Both layouts are built before the band is known, and write() sends one of them. HF packs the
  // values into one word with d2 set to 0; UHF uses two words, d1 in the first and d0 in the
  // second. d3 has no place in the UHF words and is dropped there.
  Packed word(Band::hf, Word::delay);
  word.put(Field::d0, d0).put(Field::d1, d1).put(Field::d2, 0).put(Field::d3, d3);
  Packed first(Band::uhf, Word::delay);
  first.put(Field::d1, d1);
  Packed second(Band::uhf, Word::delay_second);
  second.put(Field::d0, d0);
  // The UHF words lie one behind the other and all 4 bytes are sent, so together they must not be
  // longer than this array.
  uint8_t strings[4] = {};
  std::copy(first.bytes().begin(), first.bytes().end(), strings);
  std::copy(second.bytes().begin(), second.bytes().end(), strings + first.bytes().size());
  return write(d, handle, a, kInit, word.bytes(), Bytes(strings, sizeof strings));
}

// limit4 travels with the mode on HF only, where it is required. On UHF it is ignored, even when
// null, and set_log_limits sends a fixed fourth limit instead.
uint32_t set_log_mode(Driver& d, int32_t handle, const Address& a, const double* limit4,
                      const LogMode& mode) {
  const std::optional<Band> band = current_band(d);
  if (!band) return kNotSupported;
  if (*band == Band::hf) {
    if (limit4 == nullptr) return kNotSupported;
    Packed word(Band::hf, Word::mode);
    word.put(Field::limit4, code_of(d, *limit4));
    const Field fields[] = {Field::m0, Field::m1, Field::m2, Field::m3, Field::m4, Field::m5, Field::m6};
    // mode.m and fields run in parallel: entry i of one belongs to entry i of the other.
    for (size_t i = 0; i < 7; ++i) word.put(fields[i], mode.m[i]);
    return hf_write(d, handle, a, kSetLogMode, word.bytes());
  }
  Packed string(Band::uhf, Word::mode);
  // UHF takes m0, m3, m4 and m5 only; the caller's m1, m2 and m6 have no effect on this band.
  string.put(Field::m0, mode.m[0]).put(Field::m3, mode.m[3]).put(Field::m4, mode.m[4]);
  string.put(Field::m5, mode.m[5]).put(Field::mode_mark, 1);
  return uhf_write(d, handle, a, kSetLogMode, string.bytes());
}

// The three limits are required on both bands. They are turned into codes for the current
// interface type, so that setting must be right before the call. limit_l is sent on HF only.
uint32_t set_log_limits(Driver& d, int32_t handle, const Address& a, const double* limit1,
                        const double* limit2, const double* limit3, uint32_t limit_l) {
  const std::optional<Band> band = current_band(d);
  if (!band) return kNotSupported;
  if (limit1 == nullptr || limit2 == nullptr || limit3 == nullptr) return kNotSupported;
  Packed packed(*band, Word::limits);
  packed.put(Field::limit1, code_of(d, *limit1));
  packed.put(Field::limit2, code_of(d, *limit2));
  packed.put(Field::limit3, code_of(d, *limit3));
  if (*band == Band::hf) {
    packed.put(Field::limit_l, limit_l);
    return hf_write(d, handle, a, kSetLogLimits, packed.bytes());
  }
  // The UHF string has a fourth limit for which this function has no argument, so the constant of
  // 80.0 fills it.
  packed.put(Field::limit4, code_of(d, kLimit4Uhf));
  return uhf_write(d, handle, a, kSetLogLimits, packed.bytes());
}

uint32_t set_passive(Driver& d, int32_t handle, const Address& a) {
  // The command has no data: on UHF the request still carries a length of 0 after its parameter
  // byte.
  return write(d, handle, a, kSetPassive, {}, {});
}

uint32_t start_log(Driver& d, int32_t handle, const Address& a, const uint32_t* raw,
                   const StartTime& time) {
  const std::optional<Band> band = current_band(d);
  if (!band) return kNotSupported;
  Packed packed(*band, Word::start_time);
  // A raw value takes the place of the whole calendar time, and the time argument is then not
  // read.
  if (raw != nullptr) {
    packed.put(Field::raw_start, *raw);
  } else {
    packed.put(Field::year, time.year).put(Field::month, time.month).put(Field::day, time.day);
    packed.put(Field::hour, time.hour).put(Field::minute, time.minute).put(Field::second, time.second);
  }
  return write(d, handle, a, kStartLog, packed.bytes(), packed.bytes());
}

uint32_t set_password(Driver& d, int32_t handle, const Address& a, uint32_t selector,
                      const uint8_t* password) {
  if (!current_band(d)) return kNotSupported;
  if (password == nullptr) return kNotSupported;
  // Exactly 4 password bytes are read from the caller. The selector is cut to its low 8 bits on
  // HF; UHF ignores it and sends a fixed one.
  const uint8_t hf_data[5] = {low8(selector), password[0], password[1], password[2], password[3]};
  const uint8_t uhf_data[5] = {kUhfPasswordSelector, password[0], password[1], password[2],
                               password[3]};
  return write(d, handle, a, kSetPassword, Bytes(hf_data), Bytes(uhf_data));
}

uint32_t verify_password(Driver& d, int32_t handle, const Address& a, uint32_t selector) {
  // An empty band also compares unequal to Band::hf, so this one test refuses UHF and unknown
  // interface types alike.
  if (current_band(d) != Band::hf) return kNotSupported;
  const uint8_t data[1] = {low8(selector)};
  return hf_write(d, handle, a, kVerifyPassword, Bytes(data));
}

// --- reads -------------------------------------------------------------------------

uint32_t get_battery_level(Driver& d, int32_t handle, const Address& a, uint32_t range,
                           double* voltage) {
  const std::optional<Band> band = current_band(d);
  if (!band) return kNotSupported;
  uint8_t reply[kRawSize] = {};
  // Each band has its own conversion, and the value is handed on as that conversion returns it,
  // with nothing done to bring the two to a common scale.
  double value = 0.0;
  if (*band == Band::hf) {
    const uint32_t result = hf_send(d, handle, a, kBattery, {}, reply);
    if (result != kOk) return result;
    // flags, code, 2 check bytes; a refusal carries its error code where the code goes.
    if (reply[0] <= kFlagsOnlyAnswer || reply[1] != 0) {
      // A good answer and a refusal can both be 4 bytes long, so the flags decide: with flags of
      // 0, reply[2] is the battery code, otherwise it is the error code. An error code of 0
      // becomes 63 so that the refusal cannot pass as success.
      if (reply[0] > kFlagsOnlyAnswer) return reply[2] != 0 ? reply[2] : kFailure;
      return hf_outcome(reply);
    }
    // range matters on HF only and is checked after the exchange, so a refused command reports its
    // own error first, whatever the range.
    if (range > 1) return kNotSupported;
    value = hf_battery_millivolts(reply[2], range);
  } else {
    const uint8_t data[1] = {0x00};
    const uint32_t result = uhf_send(d, handle, uhf_target(a), kBattery, Bytes(data), reply);
    if (result != kOk) return result;
    if (reply[0] < kUhfBatteryBytes) return kFailure;
    value = uhf_battery_volts(reply[1], reply[2]);
  }
  if (voltage != nullptr) *voltage = value;
  return kOk;
}

// Finds how long a bare EPC is by looking for it among the transponders in the field. The
// inventory is a row of length-prefixed identifiers, and the first one whose bytes all equal the
// start of epc gives the length. 0 means that none matched or that there was nothing to search
// with.
uint8_t find_epc_length(Driver& d, const GenericAccess& generic, const uint8_t* epc) {
  if (epc == nullptr || generic.identify_all == nullptr) return 0;
  uint8_t ids[kInventorySize] = {};
  uint8_t count = 0;
  // count and ids start at zero, so an inventory that leaves them untouched gives an empty list
  // and a return of 0.
  generic.identify_all(d, &count, ids, sizeof ids);  // its result is not looked at
  size_t at = 0;
  for (uint32_t i = 0; i < count && at < sizeof ids; ++i) {
    const size_t k = ids[at];
    // An entry that claims to reach past the end of the buffer ends the search; without this test
    // the comparison would read beyond ids.
    if (at + 1 + k > sizeof ids) break;
    // Empty and overlong entries are passed over, and the walk goes on with the entry behind them.
    if (k > 0 && k <= kMaxStateEpc) {
      size_t same = 0;
      while (same < k && epc[same] == ids[at + 1 + same]) ++same;
      // A listed identifier that is only the beginning of epc matches too, so the order of the
      // inventory decides between a short and a long candidate.
      if (same == k) return static_cast<uint8_t>(k);
    }
    at += 1 + k;
  }
  return 0;
}

// Both bands bring their answer into the same length-prefixed readout, which is then copied to raw
// and taken apart into the nine state values.
uint32_t get_log_state(Driver& d, int32_t handle, const Address& a, const GenericAccess& generic,
                       uint32_t* const state[9], uint8_t* raw) {
  const std::optional<Band> band = current_band(d);
  if (!band) return kNotSupported;
  uint8_t reply[kRawSize] = {};
  uint8_t readout[kRawSize] = {};
  if (*band == Band::hf) {
    Response response;
    const uint32_t result = hf_read(d, handle, a, kLogState, {}, reply, &response);
    if (result != kOk) return result;
    if (response.size < kStateBytes) return kFailure;
    store_string(response.data, response.size, readout);
  } else {
    uhf::Target target;
    if (a.identifier != nullptr) {
      // The identifier is a bare EPC here, without the length byte that uhf_target expects, so its
      // length comes from an inventory. If it is not found the result is 36 and the log command is
      // not sent. With no identifier the target stays empty.
      const uint8_t k = find_epc_length(d, generic, a.identifier);
      if (k == 0) return kNoTransponder;
      target = uhf::Target{a.identifier, k};
    }
    const uint32_t result = uhf_send(d, handle, target, kLogState, {}, reply);
    if (result != kOk) return result;
    if (reply[0] < kStateBytes) return kFailure;
    store_string(reply + 1, reply[0], readout);
  }
  // raw is filled before the fields are decoded, so the caller has the bytes even when decoding
  // returns 63.
  store_string(readout + 1, readout[0], raw);
  // Stands in for a null state: with nine null outputs decode_fields writes nothing but still
  // checks that the readout is long enough.
  static constexpr uint32_t* kNone[9] = {};
  return decode_fields(*band,
                       {Field::s0, Field::s1, Field::s2, Field::s3, Field::s4, Field::s5, Field::s6,
                        Field::s7, Field::s8},
                       state != nullptr ? state : kNone, readout);
}

// raw receives a length byte and then the data, the form in which the decoders below take their
// readout. It must have room for the longest answer plus one byte. With raw null the command still
// runs and only its result is returned.
uint32_t get_measurement_setup(Driver& d, int32_t handle, const Address& a, uint8_t* raw) {
  const std::optional<Band> band = current_band(d);
  if (!band) return kNotSupported;
  uint8_t reply[kRawSize] = {};
  if (*band == Band::hf) {
    Response response;
    const uint32_t result = hf_read(d, handle, a, kMeasurementSetup, {}, reply, &response);
    if (result != kOk) return result;
    store_string(response.data, response.size, raw);
    return kOk;
  }
  const uint32_t result = uhf_send(d, handle, uhf_target(a), kMeasurementSetup, {}, reply);
  if (result != kOk) return result;
  store_string(reply + 1, reply[0], raw);
  return kOk;
}

// --- decoders ----------------------------------------------------------------------

uint32_t get_start_time(const Driver& d, uint32_t* const out[7], const uint8_t* readout) {
  const std::optional<Band> band = current_band(d);
  // An interface type of neither band gives 0 here and leaves the outputs alone, where the other
  // three decoders return 79. A caller cannot tell from the result that nothing was decoded.
  if (!band) return kOk;
  return decode_fields(*band,
                       {Field::raw_start, Field::year, Field::month, Field::day, Field::hour,
                        Field::minute, Field::second},
                       out, readout);
}

uint32_t get_log_limits(const Driver& d, double* const out[4], const uint8_t* readout) {
  const std::optional<Band> band = current_band(d);
  if (!band) return kNotSupported;
  // The codes are collected first and converted afterwards, so a readout that is too short changes
  // none of the caller's limits. A limit the band does not hold would keep code 0 and be converted
  // as such.
  uint32_t codes[4] = {};
  uint32_t* const code_out[4] = {&codes[0], &codes[1], &codes[2], &codes[3]};
  const uint32_t result = decode_fields(
      *band, {Field::limit1, Field::limit2, Field::limit3, Field::limit4}, code_out, readout);
  if (result != kOk) return result;
  for (size_t i = 0; i < 4; ++i) {
    // Single limits may be null and are skipped, but the array out itself must exist. The
    // conversion uses range 0, whatever range the log samples are read with.
    if (out[i] != nullptr) *out[i] = temperature_from_code(d.settings.interface_type, codes[i], 0);
  }
  return kOk;
}

uint32_t get_log_mode(const Driver& d, uint32_t* const out[7], const uint8_t* readout) {
  const std::optional<Band> band = current_band(d);
  if (!band) return kNotSupported;
  return decode_fields(
      *band, {Field::m0, Field::m1, Field::m2, Field::m3, Field::m4, Field::m5, Field::m6}, out,
      readout);
}

uint32_t get_delay_time(const Driver& d, uint32_t* const out[4], const uint8_t* readout) {
  const std::optional<Band> band = current_band(d);
  if (!band) return kNotSupported;
  return decode_fields(*band, {Field::d0, Field::d1, Field::d2, Field::d3}, out, readout);
}

// --- temperature log ---------------------------------------------------------------

namespace {

uint32_t block_bits(const uint8_t* word, const BitRange& range) {
  uint32_t v = 0;
  get_field_word(&v, range.first, range.last, word);
  return v;
}

uint32_t hf_temperature_log(Driver& d, int32_t handle, const Address& a, const LogRequest& q,
                            const LogOut& out) {
  // count is the number of blocks less one, as the ISO 15693 multiple-block read expects it: 2
  // asks for 3 blocks.
  if (q.count >= kMaxHfLogBlocks) return kNotSupported;
  const bool absolute = q.absolute_a != 0 && q.absolute_b != 0;
  // start is the block itself only when both absolute marks are set. Otherwise the log begins one
  // block after start, and offset counts from there: start 10 and offset 5 give block 16. Only the
  // low 8 bits are sent.
  const uint8_t first = low8(absolute ? q.start : q.start + q.offset + 1);
  const uint8_t data[2] = {first, q.count};
  uint8_t reply[kRawSize] = {};
  Response response;
  const uint32_t result = hf_read(d, handle, a, kReadLog, Bytes(data), reply, &response);
  if (result != kOk) return result;
  const size_t blocks = q.count + 1u;
  // Each block must be there in full, since the loop below reads 4 bytes for each one: 3 blocks
  // need 12 data bytes.
  if (response.size < kLogBlockBytes * blocks) return kFailure;
  store_string(response.data, response.size, out.raw);
  const int32_t interface = d.settings.interface_type;
  for (size_t i = 0; i < blocks; ++i) {
    const uint8_t* word = response.data + kLogBlockBytes * i;
    // Without battery mode a block holds three samples, so 3 blocks fill 9 entries of
    // out.temperature. With it a block gives one entry each in temperature, extra and battery, and
    // the caller's arrays can be a third as long.
    if (q.battery_mode == 0) {
      for (size_t j = 0; j < 3 && out.temperature != nullptr; ++j) {
        out.temperature[3 * i + j] =
            temperature_from_code(interface, block_bits(word, kHfLogSamples[j]), q.range);
      }
      continue;
    }
    if (out.temperature != nullptr) {
      out.temperature[i] = temperature_from_code(interface, block_bits(word, kHfLogSamples[0]), q.range);
    }
    // extra and battery are filled in battery mode only; otherwise they keep what the caller had
    // in them.
    if (out.extra != nullptr) out.extra[i] = block_bits(word, kHfLogExtra);
    if (out.battery != nullptr) {
      out.battery[i] = hf_battery_millivolts(block_bits(word, kHfLogBattery), q.battery_range);
    }
  }
  return kOk;
}

uint32_t uhf_temperature_log(Driver& d, const Address& a, const GenericAccess& generic,
                             const LogRequest& q, const LogOut& out) {
  // count is a number of bytes here, not blocks less one as on HF.
  if (q.count > kMaxUhfLogBytes) return kNotSupported;
  if (generic.identify == nullptr || generic.read_bytes == nullptr) return kNotSupported;
  uint8_t identified[kRawSize] = {};
  const uint8_t* epc = nullptr;
  if (a.identifier != nullptr) {
    // The identifier starts with its length byte, which is skipped: read_bytes is given the bare
    // EPC.
    epc = a.identifier + 1;
  } else {
    // With no identifier given, the transponder is identified first. epc then points into
    // identified, which therefore has to live until the read is done.
    const uint32_t result = generic.identify(d, identified);
    if (result != kOk) return result;
    epc = identified + 1;
  }
  const bool absolute = q.absolute_a != 0 && q.absolute_b != 0;
  // offset counts in steps of two bytes: start 100 and offset 3 give address 106. Both absolute
  // marks must be set for start to be used alone.
  const uint32_t address = absolute ? q.start : q.start + 2 * q.offset;
  uint8_t data[kRawSize] = {};
  const uint32_t result =
      generic.read_bytes(d, epc, static_cast<int32_t>(address), q.count, data);
  if (result != kOk) return result;
  store_string(data + 1, data[0], out.raw);
  // In battery mode the caller gets the raw bytes only; nothing is decoded on this band, and
  // out.extra and out.battery are not written.
  if (q.battery_mode != 0) return kOk;
  // Whole 10-bit samples only: the bits after the last byte read are not the log's.
  const size_t n = std::min<size_t>(data[0], q.count);
  // 16 bytes are 128 bits and give 12 samples; the 8 bits left over are dropped. out.temperature
  // needs room for that many values.
  const size_t samples = n * 8 / kUhfSampleBits;
  for (size_t k = 0; k < samples && out.temperature != nullptr; ++k) {
    // The samples are packed without gaps and cross byte borders: sample 1 takes bits 10 to 19,
    // the last 6 bits of the second byte and the first 4 of the third.
    const uint32_t code = bits_msb_first(data + 1, k * kUhfSampleBits, kUhfSampleBits);
    out.temperature[k] = temperature_from_code(d.settings.interface_type, code, q.range);
  }
  return kOk;
}

}  // namespace

uint32_t get_temperature_log(Driver& d, int32_t handle, const Address& a,
                             const GenericAccess& generic, const LogRequest& request,
                             const LogOut& out) {
  const std::optional<Band> band = current_band(d);
  // An interface type of neither band returns 0 with nothing read and no output written.
  if (!band) return kOk;
  if (*band == Band::hf) return hf_temperature_log(d, handle, a, request, out);
  return uhf_temperature_log(d, a, generic, request, out);
}

// --- calibration and single temperature --------------------------------------------

namespace {

uint32_t send_0x7e(Driver& d, int32_t handle, const Address& a, uint8_t code, Bytes data,
                   uint32_t expected, uint8_t option, uint8_t* reply) {
  // The request is built as for the other HF commands, and no interface type is checked on this
  // path. expected is a by-value copy whose address goes to the call, so a change made to it there
  // does not reach the caller.
  const RequestBytes request = hf_request(a, code, data);
  return hf::send_transparent_data(d, handle, request.size(), option, request.raw(), &expected,
                                   reply);
}

}  // namespace

uint32_t get_internal_calibration(Driver& d, int32_t handle, const Address& a, uint8_t* reply) {
  // The expected length depends on whether the request names a transponder, so it must follow the
  // same null test that hf_request applies to the identifier.
  const uint32_t expected =
      a.identifier != nullptr ? kCalibrationReplyWithUid : kCalibrationReplyWithoutUid;
  return send_0x7e(d, handle, a, kCmdGetCalibration, {}, expected, 0, reply);
}

uint32_t set_internal_calibration(Driver& d, int32_t handle, const Address& a,
                                  const uint8_t* calibration) {
  if (calibration == nullptr) return kNotSupported;
  uint8_t reply[kRawSize] = {};
  // calibration is 4 bare bytes with no length in front, whereas get_internal_calibration returns
  // a length-prefixed string. Passing that string on means starting one byte later, as
  // get_temperature does.
  return send_0x7e(d, handle, a, kCmdSetCalibration, Bytes(calibration, kCalibrationBytes), 0,
                   kCalibrationWriteOption, reply);
}

// Bit 0 of options raises the automatic switch-off setting before the measurement, and bit 1 reads
// the calibration and writes it back first. With options 0 the temperature command is sent alone.
uint32_t get_temperature(Driver& d, int32_t handle, const Address& a, uint32_t options,
                         uint8_t* raw, double* temperature) {
  if ((options & 0x01) != 0) reader::set_auto_off(d, handle, kAutoOffRaised);  // result not used
  if ((options & 0x02) != 0) {
    uint8_t calibration[kRawSize] = {};
    uint32_t result = get_internal_calibration(d, handle, a, calibration);
    if (result != kOk) return result;
    // An answer with fewer than 4 calibration bytes must not be written back: the zeros behind it
    // in the buffer would be stored as calibration.
    if (calibration[0] < kCalibrationBytes) return kFailure;
    result = set_internal_calibration(d, handle, a, calibration + 1);
    if (result != kOk) return result;
  }
  uint8_t local[kRawSize] = {};
  // A raw buffer from the caller is used for the reply itself, so it must hold the whole
  // length-prefixed answer. It keeps what arrived even when the length check below returns 63.
  uint8_t* reply = raw != nullptr ? raw : local;
  const uint32_t result = send_0x7e(d, handle, a, kCmdTemperature, {}, kTemperatureReply, 0, reply);
  if (result != kOk) return result;
  if (reply[0] < kTemperatureBytes) return kFailure;
  // The low byte comes first: BC 02 is 700, and 700 × 0.169 - 92.7 - 5.4 gives 20.2.
  const uint32_t code = reply[1] + 256u * reply[2];
  if (temperature != nullptr) *temperature = code * 0.169 - 92.7 - 5.4;
  // This runs for any non-zero options, so also when bit 1 alone was set and the setting was not
  // raised above.
  if (options != 0) reader::set_auto_off(d, handle, kAutoOffNormal);  // result not used
  return kOk;
}

}  // namespace zem::zema
