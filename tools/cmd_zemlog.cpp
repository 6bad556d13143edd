// SPDX-License-Identifier: Apache-2.0
// zemctl commands of the zemlog logging device: its clock, dataset counters, datasets
// (as a table, or as CSV with --csv), state and logging parameters.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/commands.hpp"
#include "zemdrv.h"

namespace {

using zemctl::Context;

// Each command here parses its arguments, calls the zemlog functions of the library on c.handle,
// and reports through c.out once the call has returned 0. Any other result code is returned
// unchanged, and bad arguments throw UsageError before a call is made. Dataset and counter reads
// share one layout check, and the clock and the dataset dump share one date format. The byte
// buffers that the library fills are read from index 1, after a leading byte. The macros at the
// end register the commands before main runs.
uint32_t layout_argument(const Context& c, size_t i) {
  const uint32_t layout = static_cast<uint32_t>(c.number(i, 0, 255));
  if (layout != 32 && layout != 33 && layout != 34 && layout != 65)
    throw zemctl::UsageError("LAYOUT is 32, 33, 34 or 65");
  return layout;
}

// "2026-12-24 13:05:00" from the year and the five further fields.
std::string clock_text(uint32_t year, const uint32_t f[5]) {
  // The fields are not range-checked: %02u pads a small one, a larger one widens the text, and
  // snprintf cuts the whole at 63 characters.
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned(year), unsigned(f[0]),
                unsigned(f[1]), unsigned(f[2]), unsigned(f[3]), unsigned(f[4]));
  return text;
}

// With no arguments this only reads. With six it sets the clock first and then reads it back, so
// the output shows what the device holds, not what was typed.
uint32_t clock_read(Context& c) {
  if (!c.args.empty()) {
    // The usage line puts all six words in one pair of brackets, which argument_counts turns into
    // 0 to 6 arguments, so a call with three gets as far as this check.
    if (c.args.size() != 6) throw zemctl::UsageError("give all six: YEAR MONTH DAY HOUR MINUTE SECOND");
    const uint32_t year = static_cast<uint32_t>(c.number(0, 2000, 2079));
    uint32_t f[5];
    // Argument 0 is the year, hence i + 1: f[0] is the month and f[4] the second. One range serves
    // all five fields.
    for (size_t i = 0; i < 5; ++i) f[i] = static_cast<uint32_t>(c.number(i + 1, 0, 79));
    const uint32_t r = zemlog_c_set_time(c.handle, year, f[0], f[1], f[2], f[3], f[4]);
    // A failed set ends the command here, so an unchanged clock is never reported as if it were
    // the new one.
    if (r != 0) return r;
  }
  uint32_t year = 0, f[5] = {}, spare = 0;
  const uint32_t r = zemlog_c_get_time(c.handle, &year, &f[0], &f[1], &f[2], &f[3], &f[4], &spare);
  if (r == 0) c.out.text("clock", clock_text(year, f));
  return r;
}

uint32_t counters(Context& c) {
  const uint32_t layout = layout_argument(c, 0);
  uint32_t count = 0, number = 0;
  const uint32_t r = zemlog_c_get_datacount(c.handle, layout, &count, &number);
  if (r == 0) {
    c.out.number("dataset_count", count);
    c.out.number("dataset_number", number);
  }
  return r;
}

// The separator goes before each byte but the first: 0x01, 0x0A with " " give "01 0A". No bytes
// give an empty string.
std::string hex_bytes(const uint8_t* b, size_t n, const char* separator) {
  std::string s;
  char two[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02X", b[i]);
    s += (i ? separator : "") + std::string(two);
  }
  return s;
}

// LAYOUT [FIRST [COUNT]] [--csv]: by default every record the counters report.
uint32_t datasets(Context& c) {
  // The flag is taken out first so that it may stand anywhere: "--csv 33 5" still has LAYOUT 33
  // and FIRST 5.
  bool csv = false;
  std::vector<std::string> args;
  for (const auto& a : c.args) {
    if (a == "--csv") {
      csv = true;
    } else {
      args.push_back(a);
    }
  }
  // This context shares the handle and the output but holds the filtered arguments, so number()
  // and its error messages count positions without the flag.
  Context plain{.handle = c.handle, .args = args, .out = c.out};
  const uint32_t layout = layout_argument(plain, 0);
  uint32_t first = args.size() > 1 ? static_cast<uint32_t>(plain.number(1, 0, 0xFFFFFF)) : 0;
  uint32_t total = 0;
  // An explicit COUNT is used as given, and the counters are then not read at all.
  if (args.size() > 2) {
    total = static_cast<uint32_t>(plain.number(2, 0, 4096));
  } else {
    uint32_t number = 0;
    const uint32_t r = zemlog_c_get_datacount(c.handle, layout, &total, &number);
    if (r != 0) return r;
    // The comparison keeps the unsigned subtraction from wrapping: 10 records with FIRST 4 leave
    // 6, with FIRST 12 none.
    total = total > first ? total - first : 0;
  }
  const uint32_t size = layout == 34 ? 128 : layout == 65 ? 32 : 16;
  // Records of 16 bytes are read four at a time (64 bytes), the longer ones singly, so a read
  // returns at most 128 bytes of records.
  const uint32_t per_read = size == 16 ? 4 : 1;
  std::vector<zemctl::Row> rows;
  if (csv) {
    c.out.note("record,time,data");
  } else {
    c.out.note("record  time                 data");
  }
  for (uint32_t done = 0; done < total;) {
    // The last read takes just what is left: 10 short records are read as 4, 4 and 2.
    const uint32_t k = total - done < per_read ? total - done : per_read;
    // The size is one leading byte and the largest read, 128 bytes; a bigger per_read or record
    // size needs a bigger buffer.
    uint8_t out[129] = {};
    const uint32_t r = zemlog_c_get_dataset(c.handle, layout, first + done, k, out);
    // A failure midway keeps the lines already printed in text mode, while JSON gets no "records"
    // member, since that is added after the loop.
    if (r != 0) return r;
    for (uint32_t i = 0; i < k; ++i) {
      // Records follow each other after the leading byte: with 16-byte records, the third (i = 2)
      // starts at out + 33.
      const uint8_t* rec = out + 1 + i * size;
      const uint32_t f[5] = {rec[9], rec[10], rec[11], rec[12], rec[13]};
      // Byte 8 counts years from 2000, so 26 gives 2026; bytes 9 to 13 run from month to second.
      const std::string time = clock_text(2000u + rec[8], f);
      // The logged values: every byte but the time stamp (bytes 8..13).
      std::vector<uint8_t> values;
      for (uint32_t b = 0; b < size; ++b) {
        if (b < 8 || b >= 14) values.push_back(rec[b]);
      }
      const std::string n = std::to_string(first + done + i);
      if (csv) {
        c.out.note(n + "," + time + "," + hex_bytes(values.data(), values.size(), ""));
      } else {
        std::string padded = n;
        // Eight characters match the width of "record" and its two spaces in the heading.
        padded.resize(8, ' ');
        c.out.note(padded + time + "  " + hex_bytes(values.data(), values.size(), " "));
      }
      rows.push_back(zemctl::Row().number("record", first + done + i).text("time", time).hex("data", values));
    }
    done += k;
  }
  // In text mode the loop has already printed every record through note(), which is silent in JSON
  // mode, so the rows are handed over for JSON alone.
  if (c.out.json()) c.out.rows("records", rows);
  return 0;
}

uint32_t state(Context& c) {
  const uint8_t parameter = static_cast<uint8_t>(c.args.empty() ? 0 : c.number(0, 0, 255));
  double v1 = 0, v2 = 0, v3 = 0;
  uint8_t flag = 0, raw[5] = {};
  const uint32_t r = zemlog_c_get_state(c.handle, parameter, &v1, &v2, &v3, &flag, raw);
  if (r == 0) {
    c.out.real("value_1", v1);
    c.out.real("value_2", v2);
    c.out.real("value_3", v3);
    c.out.boolean("flag", flag != 0);
    // The leading byte is left out, so the four bytes after it are shown.
    c.out.hex("raw", raw + 1, 4);
  }
  return r;
}

uint32_t parameters(Context& c) {
  zemlog_parameter_record p{};
  uint8_t raw[20] = {};
  const uint32_t r = zemlog_c_get_parameters(c.handle, &p, raw);
  if (r != 0) return r;
  // The device's own bytes are read only from a zemlog device, which its reader
  // identification marks by a data byte 6 other than 0.
  uint32_t reader_id = 0;
  uint8_t id_data[256] = {};
  // id_data[0] is the length, so data byte 6 is id_data[7] and is looked at only when more than 6
  // bytes came. A failed identification does not fail the command: it just counts as no zemlog
  // device.
  const bool device = c_read_reader_id_zemr(c.handle, &reader_id, id_data) == 0 && id_data[0] > 6 && id_data[7] != 0;
  c.out.boolean("zemlog_device", device);
  {
    c.out.number("device_value", p.device_value);
    c.out.number("parameter_1", p.parameter_1);
    c.out.number("parameter_2", p.parameter_2);
    c.out.number("parameter_3", p.parameter_3);
    c.out.number("parameter_4", p.parameter_4);
    c.out.number("parameter_5", p.parameter_5);
    c.out.number("parameter_6", p.parameter_6);
    if (device) {
      c.out.number("rollover_flag", p.rollover_flag);
      // Two bytes are taken from the address of ee_byte_14, so the record must keep the second one
      // directly behind it.
      c.out.hex("ee_bytes_14_15", &p.ee_byte_14, 2);
    }
    c.out.hex("raw", raw + 1, 19);
  }
  return r;
}

}  // namespace

// The demo gives no arguments, so it reads the clock and does not set it.
ZEMCTL_COMMAND({.name = "zemlog-clock", .usage = "[YEAR MONTH DAY HOUR MINUTE SECOND]",
                .help = "read (or set, then read) the zemlog clock", .run = clock_read, .demo = true});
ZEMCTL_COMMAND({.name = "zemlog-counters", .usage = "LAYOUT", .help = "read the zemlog dataset counters",
                .run = counters, .demo = true, .demo_args = {"33"}});
ZEMCTL_COMMAND({.name = "zemlog-datasets", .usage = "LAYOUT [FIRST [COUNT]] [--csv]",
                .help = "dump zemlog datasets as a table (or CSV)", .run = datasets, .demo = true,
                .demo_args = {"33"}});
// Without .demo, `zemctl demo` leaves this command out.
ZEMCTL_COMMAND({.name = "zemlog-state", .usage = "[PARAMETER]", .help = "read the zemlog state values",
                .run = state});
ZEMCTL_COMMAND({.name = "zemlog-params", .help = "read the zemlog logging parameters", .run = parameters});
