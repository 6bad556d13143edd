// SPDX-License-Identifier: Apache-2.0
// zemctl commands of the zeml transponder and the sensor transponders (tarnv, qdx,
// tarnp, tarnq), the zemp family, the GPS receiver and the UII packing.
#include <string>
#include <vector>

#include "tools/commands.hpp"
#include "zemdrv.h"

namespace {

using zemctl::Context;

uint32_t zeml_ee_read(Context& c) {
  const uint32_t address = static_cast<uint32_t>(c.number(0, 0, 0xFFFFFF));
  // The bounds only frame the value; the branches below accept exactly 16, 64 and 128, so 32
  // passes here and is then refused. Without SIZE, 64 bytes are read.
  const long long size = c.args.size() > 1 ? c.number(1, 16, 128) : 64;
  // Room for the largest read, 128 bytes, plus the length byte in front.
  uint8_t out[129] = {};
  uint32_t r = 0;
  if (size == 16) {
    r = zeml_c_read_block_ee(c.handle, address, out);
  } else if (size == 64) {
    r = zeml_c_read_block_ee_64(c.handle, address, out);
  } else if (size == 128) {
    r = zeml_c_read_block_ee_128(c.handle, address, out);
  } else {
    throw zemctl::UsageError("SIZE is 16, 64 or 128");
  }
  if (r == 0) c.out.hex("data", out + 1, out[0]);
  return r;
}

uint32_t zeml_ee_write(Context& c) {
  const uint32_t address = static_cast<uint32_t>(c.number(0, 0, 0xFFFFFF));
  std::vector<uint8_t> data = c.hex(1);
  // The number of bytes given picks the write call, so there is no SIZE argument as in
  // zeml_ee_read. The pointer stays null for any other length, and the command ends before
  // anything is written.
  uint32_t (*write)(int32_t, uint32_t, const uint8_t*) = nullptr;
  if (data.size() == 16) write = zeml_c_write_block_ee;
  if (data.size() == 64) write = zeml_c_write_block_ee_64;
  if (data.size() == 128) write = zeml_c_write_block_ee_128;
  if (write == nullptr) throw zemctl::UsageError("DATA holds 16, 64 or 128 bytes");
  return c.wrote(write(c.handle, address, data.data()), "EEPROM address " + std::to_string(address), data);
}

uint32_t tarnv(Context& c) {
  double t = 0;
  uint8_t raw[2] = {};
  uint32_t r = c_get_temperature_tarnv(c.handle, &t, raw);
  if (r == 0) {
    c.out.quantity("temperature", t, zemctl::kCelsius);
    c.out.hex("raw", raw, 2);
  }
  return r;
}

uint32_t qdx(Context& c) {
  double v = 0;
  uint8_t raw = 0;
  uint32_t r = c_get_data_qdx(c.handle, &v, &raw);
  if (r == 0) {
    c.out.real("value", v);
    c.out.number("raw", raw);
  }
  return r;
}

// Calibration, then temperature, then pressure: what a host does to read a tarnp sensor.
uint32_t tarnp(Context& c) {
  uint32_t record[7] = {};
  uint8_t raw[9] = {}, id[9] = {};
  uint32_t r = tarnp_c_get_calibration(c.handle, 0, record, raw, id);
  if (r != 0) return r;
  c.out.hex("id", id + 1, id[0] <= 8 ? id[0] : 8);
  double temperature = 0, pressure = 0;
  r = tarnp_c_get_temperature(c.handle, 1 | 4, record, &temperature, raw, nullptr);
  if (r != 0) return r;
  r = tarnp_c_get_pressure(c.handle, 1 | 4, record, temperature, &pressure, raw, nullptr);
  if (r != 0) return r;
  c.out.quantity("temperature", temperature, zemctl::kCelsius);
  c.out.real("pressure", pressure);
  return 0;
}

uint32_t tarnq(Context& c) {
  uint32_t calibration[7] = {};
  uint8_t raw[20] = {}, nibble = 0;
  uint32_t value = 0;
  double t = 0, p = 0;
  uint32_t r = tarnq_c_get_data(c.handle, calibration, raw, &nibble, &value, &t, &p);
  if (r == 0) {
    c.out.quantity("temperature", t, zemctl::kCelsius);
    c.out.real("pressure", p);
    c.out.number("status_nibble", nibble);
    c.out.number("value_12bit", value);
  }
  return r;
}

uint32_t zemp_read(Context& c) {
  const int32_t first = static_cast<int32_t>(c.number(0, 0, 255));
  // Without LAST the range is the single block FIRST.
  const int32_t last = static_cast<int32_t>(c.args.size() > 1 ? c.number(1, 0, 255) : first);
  uint8_t out[17] = {};
  uint32_t r = zemp_c_read_block(c.handle, first, last, out);
  // The buffer holds a length byte and 16 data bytes, four blocks of 4, and the cap keeps the
  // output inside it.
  if (r == 0) c.out.hex("data", out + 1, out[0] <= 16 ? out[0] : 16);
  return r;
}

uint32_t zemp_write(Context& c) {
  const uint32_t block = static_cast<uint32_t>(c.number(0, 0, 255));
  std::vector<uint8_t> data = c.hex(1);
  // The length is fixed here because the write call receives only a pointer.
  if (data.size() != 4) throw zemctl::UsageError("DATA holds 4 bytes");
  return c.wrote(zemp_c_write_block(c.handle, block, data.data()), "block " + std::to_string(block), data);
}

uint32_t gps(Context& c) {
  // Without an argument the selector is 0.
  const uint32_t selector = static_cast<uint32_t>(c.args.empty() ? 0 : c.number(0, 0, 1));
  uint8_t out[84] = {};
  uint32_t r = gps_c_read_data(c.handle, selector, out);
  if (r == 0) {
    std::string sentence(reinterpret_cast<const char*>(out + 1), out[0] + 1u);
    while (!sentence.empty() && (sentence.back() == '\r' || sentence.back() == '\n')) sentence.pop_back();
    c.out.text("sentence", sentence);
  }
  return r;
}

uint32_t uii_encode(Context& c) {
  const std::string& text = c.text(0);
  if (text.size() >= 256) throw zemctl::UsageError("TEXT holds fewer than 256 characters");
  // Four six-bit codes fill three bytes, and the division rounds up to whole groups. The 7
  // characters of "ABC-123" make (7 + 3) / 4 = 2 groups, so 6 bytes, plus one spare.
  std::vector<uint8_t> out(3 * ((text.size() + 3) / 4) + 1);
  uint32_t length = 0;
  uint32_t r = c_uii_encode(0, 1, reinterpret_cast<const uint8_t*>(text.data()), 0,
                            static_cast<uint32_t>(text.size()), out.data(), &length);
  if (r == 0) {
    // Prints the whole groups as computed from the text; the length the library reports is shown
    // separately and does not shorten this output.
    c.out.hex("bytes", out.data(), 3 * ((text.size() + 3) / 4));
    c.out.number("reported_length", length);
  }
  return r;
}

uint32_t uii_decode(Context& c) {
  std::vector<uint8_t> bytes = c.hex(0);
  if (bytes.size() >= 256) throw zemctl::UsageError("BYTES holds fewer than 256 bytes");
  // The reverse of the sizing in uii_encode: each group of three bytes, the last perhaps
  // incomplete, unpacks to four characters. Four bytes make (4 + 2) / 3 = 2 groups, so 8
  // characters, plus one spare.
  std::vector<uint8_t> out(4 * ((bytes.size() + 2) / 3) + 1);
  uint32_t count = 0;
  uint32_t r = c_uii_decode(0, 1, bytes.data(), 0, static_cast<uint32_t>(bytes.size()), out.data(), &count);
  if (r == 0) {
    std::string text;
    for (size_t i = 0; i < 4 * ((bytes.size() + 2) / 3); ++i) {
      char ch = static_cast<char>(out[i]);
      // Control characters are shown as hex in angle brackets, so 0x0D becomes <0D>. The masks
      // keep both table indexes within 0 to 15 even where char is signed.
      if (ch < 0x20) {
        static const char* kDigits = "0123456789ABCDEF";
        text += std::string("<") + kDigits[(ch >> 4) & 0xF] + kDigits[ch & 0xF] + ">";
      } else {
        text += ch;
      }
    }
    c.out.text("text", text);
    c.out.number("reported_count", count);
  }
  return r;
}

}  // namespace

ZEMCTL_COMMAND({.name = "zeml-ee-read", .usage = "ADDRESS [16|64|128]",
                .help = "read zeml EEPROM bytes", .run = zeml_ee_read, .demo = true,
                .demo_args = {"0x0100", "16"}, .band = 1356});
ZEMCTL_COMMAND({.name = "zeml-ee-write", .usage = "ADDRESS DATA",
                .help = "write 16, 64 or 128 zeml EEPROM bytes", .run = zeml_ee_write,
                .example = "zemctl zeml-ee-write 0x0100 00112233445566778899AABBCCDDEEFF", .band = 1356});
ZEMCTL_COMMAND({.name = "tarnv", .help = "read the tarnv temperature", .run = tarnv, .demo = true, .band = 1356});
ZEMCTL_COMMAND({.name = "qdx", .help = "read the qdx sensor value", .run = qdx, .demo = true, .band = 1356});
ZEMCTL_COMMAND({.name = "tarnp", .help = "read tarnp calibration, temperature and pressure",
                .run = tarnp, .demo = true, .band = 1356});
ZEMCTL_COMMAND({.name = "tarnq", .help = "measure with the tarnq sensor", .run = tarnq, .demo = true});
ZEMCTL_COMMAND({.name = "zemp-read", .usage = "FIRST [LAST]", .help = "read one to four zemp blocks",
                .run = zemp_read, .demo = true, .demo_args = {"0", "3"}, .band = 1356});
ZEMCTL_COMMAND({.name = "zemp-write", .usage = "BLOCK DATA", .help = "write a zemp block",
                .run = zemp_write, .example = "zemctl zemp-write 4 01020304", .band = 1356});
ZEMCTL_COMMAND({.name = "gps", .usage = "[0|1]",
                .help = "wait for a GPS sentence (0: fourth character G, 1: T)", .run = gps});
ZEMCTL_COMMAND({.name = "uii-encode", .usage = "TEXT", .help = "pack a UII text as six-bit codes",
                .run = uii_encode, .needs_port = false, .demo = true, .demo_args = {"ABC-123"}});
ZEMCTL_COMMAND({.name = "uii-decode", .usage = "BYTES", .help = "unpack six-bit UII codes",
                .run = uii_decode, .needs_port = false, .demo = true, .demo_args = {"04 20 E1"}});
