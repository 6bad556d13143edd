// SPDX-License-Identifier: Apache-2.0
// zemctl commands of ISO 14443A transponders (MIFARE Ultralight, NTAG, MIFARE
// Classic): select and show the UID and SAK, classify, read and write pages, GET_VERSION
// and PWD_AUTH, and a raw frame through the reader's pass-through.
#include <string>
#include <vector>

#include "tools/commands.hpp"
#include "tools/transponder_names.hpp"
#include "zemdrv.h"

namespace {

using zemctl::Context;
using zemctl::UsageError;

// The bounds handed to number are those of uint8_t, so the narrowing cast keeps every value within
// them.
uint8_t byte_arg(const Context& c, size_t i) { return static_cast<uint8_t>(c.number(i, 0, 255)); }

// The length must match exactly: a shorter or longer argument is refused, and the message names it
// through what. Callers rely on this, because they hand data() to driver calls that get no length,
// or index all the bytes directly.
std::vector<uint8_t> bytes_arg(const Context& c, size_t i, size_t n, const char* what) {
  std::vector<uint8_t> b = c.hex(i);
  if (b.size() != n) throw UsageError(std::string(what) + " must be " + std::to_string(n) + " hex bytes");
  return b;
}

uint32_t uid_sak(Context& c) {
  uint8_t uid[11] = {};
  uint8_t sak = 0;
  const uint32_t r = ZEMCTL_CALL(iso14443a_read_uid_sak, c.handle, 0, 0, uid, &sak);
  if (r == 0) {
    c.out.hex("id", uid + 1, uid[0] <= 10 ? uid[0] : 10);
    c.out.number("sak", sak);
  }
  return r;
}

// The reader's UID command marks the transponder as ISO 14443A; the transponder
// parameters then classify it.
uint32_t classify(Context& c) {
  uint8_t uid[11] = {};
  uint32_t r = ZEMCTL_CALL(mifare_ul_c_read_uid, c.handle, uid);
  if (r != 0) return r;
  uint32_t type = 0, memory = 0, family = 0, reserved = 0;
  r = c_get_transponder_parameters(&type, &memory, &family, &reserved);
  if (r == 0) {
    if (uid[0] > 0 && uid[0] <= 10) c.out.hex("id", uid + 1, uid[0]);
    c.out.number("transponder_type", type);
    c.out.text("type_name", zemctl::iso14443a_type_name(type));
    c.out.number("memory_size", memory);
  }
  return r;
}

// Each zemctl run starts anew: the page, version and password commands select the
// transponder first.
uint32_t select(Context& c) {
  uint8_t uid[11] = {};
  uint8_t sak = 0;
  return ZEMCTL_CALL(iso14443a_read_uid_sak, c.handle, 0, 0, uid, &sak);
}

uint32_t read_pages(Context& c) {
  const uint8_t page = byte_arg(c, 0);
  uint32_t r = select(c);
  if (r != 0) return r;
  uint8_t out[17] = {};
  r = ZEMCTL_CALL(iso14443a_read_transparent, c.handle, 0, 0, page, out);
  if (r == 0) c.out.hex("data", out + 1, out[0] <= 16 ? out[0] : 16);
  return r;
}

uint32_t write_page(Context& c) {
  const uint8_t page = byte_arg(c, 0);
  const std::vector<uint8_t> data = bytes_arg(c, 1, 4, "DATA");
  const uint32_t r = select(c);
  if (r != 0) return r;
  return c.wrote(ZEMCTL_CALL(iso14443a_write_transparent, c.handle, 0, 0, page, data.data()), "page " + std::to_string(page),
                 data);
}

uint32_t ul_read(Context& c) {
  const uint8_t page = byte_arg(c, 0);
  // The mode is optional and defaults to 1, the page number as given; with 0, page 0 is the first
  // user page. There is no separate select in this command or in ul_write.
  const uint32_t mode = c.args.size() > 1 ? static_cast<uint32_t>(c.number(1, 0, 1)) : 1;
  uint8_t out[17] = {};
  const uint32_t r = mifare_ul_c_read_block_16(c.handle, page, mode, out);
  // Always 16 bytes from out[1]; out[0] is skipped and not used as a length.
  if (r == 0) c.out.hex("data", out + 1, 16);
  return r;
}

uint32_t ul_write(Context& c) {
  const uint8_t page = byte_arg(c, 0);
  const std::vector<uint8_t> data = bytes_arg(c, 1, 4, "DATA");
  // DATA comes second here, so the mode is the third argument. Its default matches ul_read, so
  // that a page number means the same page in both commands.
  const uint32_t mode = c.args.size() > 2 ? static_cast<uint32_t>(c.number(2, 0, 1)) : 1;
  return c.wrote(mifare_ul_c_write_block_4(c.handle, page, mode, data.data()), "page " + std::to_string(page), data);
}

uint32_t version(Context& c) {
  uint32_t r = select(c);
  if (r != 0) return r;
  uint8_t v[7] = {};
  // The seven values come back through separate pointers, so v has no count byte, and its order is
  // the order of the output below.
  r = ntag_get_version(c.handle, 0, 0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
  if (r == 0) {
    c.out.number("vendor_id", v[0]);
    c.out.number("product_type", v[1]);
    c.out.number("product_subtype", v[2]);
    c.out.number("major_version", v[3]);
    c.out.number("minor_version", v[4]);
    c.out.number("storage_size", v[5]);
    c.out.number("protocol_type", v[6]);
  }
  return r;
}

uint32_t password(Context& c) {
  // A password of the wrong length is refused before the transponder is selected.
  const std::vector<uint8_t> pwd = bytes_arg(c, 0, 4, "PASSWORD");
  uint32_t r = select(c);
  if (r != 0) return r;
  uint32_t pack = 0;
  r = ntag_password_auth(c.handle, 0, 0, pwd.data(), &pack);
  // The PACK is shown only when the authentication succeeded; otherwise the status alone is
  // returned.
  if (r == 0) c.out.number("pack", pack);
  return r;
}

// A raw frame: by default with a CRC_A added and expected in the answer.
uint32_t raw(Context& c) {
  const std::vector<uint8_t> frame = c.hex(0);
  if (frame.size() > 242) throw UsageError("FRAME holds at most 242 bytes");
  // PARAMS replaces all eight values or none: there is no way to give just some of them. In the
  // default, 00 0A are p[4] and p[5].
  std::vector<uint8_t> p = {2, 2, 2, 2, 0, 10, 0, 0};
  if (c.args.size() > 1) p = bytes_arg(c, 1, 8, "PARAMS");
  uint8_t reply[256] = {};
  const uint32_t r = c_transparent_HF(c.handle, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7],
                                      static_cast<uint32_t>(frame.size()), frame.data(), reply);
  // The count byte is at most 255, and 1 + 255 bytes just fill reply, so no cap is needed here.
  if (r == 0) c.out.hex("answer", reply + 1, reply[0]);
  return r;
}

}  // namespace

ZEMCTL_COMMAND({.name = "hf14a-uid", .help = "select the ISO 14443A transponder: UID and SAK",
                .run = uid_sak, .demo = true, .demo_order = 110, .band = 1356});
ZEMCTL_COMMAND({.name = "hf14a-type", .help = "classify the ISO 14443A transponder: type code and memory",
                .run = classify, .demo = true, .demo_order = 112, .band = 1356});
ZEMCTL_COMMAND({.name = "hf14a-read", .usage = "PAGE",
                .help = "READ four pages (16 bytes) from PAGE",
                .run = read_pages, .demo = true, .demo_args = {"0"}, .demo_order = 111, .band = 1356});
ZEMCTL_COMMAND({.name = "hf14a-write", .usage = "PAGE DATA",
                .help = "WRITE one page (DATA as 4 hex bytes)",
                .run = write_page, .example = "zemctl hf14a-write 4 01020304", .band = 1356});
ZEMCTL_COMMAND({.name = "ul-read", .usage = "PAGE [0|1]",
                .help = "read 16 bytes with the reader's Ultralight command (0: page 0 is the first user page, 1: as given)",
                .run = ul_read, .demo = true, .demo_args = {"4"}, .demo_order = 113, .band = 1356});
ZEMCTL_COMMAND({.name = "ul-write", .usage = "PAGE DATA [0|1]",
                .help = "write one page with the reader's Ultralight command", .run = ul_write,
                .example = "zemctl ul-write 4 01020304", .band = 1356});
ZEMCTL_COMMAND({.name = "ntag-version", .help = "GET_VERSION of an NTAG or Ultralight EV1",
                .run = version, .band = 1356});
ZEMCTL_COMMAND({.name = "ntag-password", .usage = "PASSWORD",
                .help = "PWD_AUTH with a 4-byte password (hex); shows the PACK", .run = password,
                .example = "zemctl ntag-password FFFFFFFF", .band = 1356});
ZEMCTL_COMMAND({.name = "hf14a-raw", .usage = "FRAME [PARAMS]",
                .help = "send an ISO 14443A frame through the reader (PARAMS: p1..p8, default 02 02 02 02 00 0A 00 00)",
                .run = raw, .example = "zemctl hf14a-raw 3004", .band = 1356});
