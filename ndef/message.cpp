// SPDX-License-Identifier: Apache-2.0
// NDEF record headers: decoding with chunk reassembly, and encoding.
#include "ndef/ndef.hpp"

namespace zem::ndef {
namespace {

constexpr uint8_t kMb = 0x80;
constexpr uint8_t kMe = 0x40;
constexpr uint8_t kCf = 0x20;
constexpr uint8_t kSr = 0x10;
constexpr uint8_t kIl = 0x08;
constexpr uint8_t kTnfMask = 0x07;

// One record header and where its fields lie in the input.
struct Header {
  uint8_t flags = 0;
  Tnf tnf = Tnf::empty;
  size_t type_at = 0, type_length = 0;
  size_t id_at = 0, id_length = 0;
  size_t payload_at = 0, payload_length = 0;
  size_t end = 0;
};

// Reads the header at `at`; the lengths are checked against the bytes left before
// any is added to an offset, so nothing wraps.
Error read_header(const uint8_t* data, size_t n, size_t at, Header* h) {
  size_t left = n - at;
  if (left < 2) return Error::truncated;
  h->flags = data[at];
  h->tnf = static_cast<Tnf>(h->flags & kTnfMask);
  h->type_length = data[at + 1];
  size_t pos = at + 2;
  left -= 2;
  if ((h->flags & kSr) != 0) {
    if (left < 1) return Error::truncated;
    h->payload_length = data[pos];
    pos += 1;
    left -= 1;
  } else {
    if (left < 4) return Error::truncated;
    h->payload_length = (static_cast<size_t>(data[pos]) << 24) | (static_cast<size_t>(data[pos + 1]) << 16) |
                        (static_cast<size_t>(data[pos + 2]) << 8) | data[pos + 3];
    pos += 4;
    left -= 4;
  }
  h->id_length = 0;
  if ((h->flags & kIl) != 0) {
    if (left < 1) return Error::truncated;
    h->id_length = data[pos];
    pos += 1;
    left -= 1;
  }
  if (h->type_length > left) return Error::truncated;
  h->type_at = pos;
  left -= h->type_length;
  if (h->id_length > left) return Error::truncated;
  h->id_at = h->type_at + h->type_length;
  left -= h->id_length;
  if (h->payload_length > left) return Error::truncated;
  h->payload_at = h->id_at + h->id_length;
  h->end = h->payload_at + h->payload_length;
  return Error::none;
}

Bytes slice(const uint8_t* data, size_t at, size_t length) { return Bytes(data + at, data + at + length); }

void put_record(Bytes& out, uint8_t flags, const Record& r) {
  const bool short_record = r.payload.size() <= 0xFF;
  if (short_record) flags |= kSr;
  if (!r.id.empty()) flags |= kIl;
  out.push_back(static_cast<uint8_t>(flags | (static_cast<uint8_t>(r.tnf) & kTnfMask)));
  out.push_back(static_cast<uint8_t>(r.type.size()));
  const size_t n = r.payload.size();
  if (short_record) {
    out.push_back(static_cast<uint8_t>(n));
  } else {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(n >> shift));
  }
  if (!r.id.empty()) out.push_back(static_cast<uint8_t>(r.id.size()));
  out.insert(out.end(), r.type.begin(), r.type.end());
  out.insert(out.end(), r.id.begin(), r.id.end());
  out.insert(out.end(), r.payload.begin(), r.payload.end());
}

}  // namespace

const char* error_text(Error error) {
  switch (error) {
    case Error::none: return "no error";
    case Error::truncated: return "a record runs past the end of the message";
    case Error::missing_begin: return "message begin flag missing or repeated";
    case Error::missing_end: return "the message ends without a record marked last";
    case Error::trailing_bytes: return "bytes after the last record";
    case Error::bad_chunk: return "chunked record out of order";
    case Error::bad_empty_record: return "empty record with a type, ID or payload";
    case Error::reserved_tnf: return "reserved type name format";
    case Error::too_large: return "record too large";
  }
  return "unknown error";
}

Decoded decode(const uint8_t* data, size_t n) {
  Decoded out;
  if (n == 0) return out;
  auto fail = [&](Error e, size_t at) {
    out.error = e;
    out.offset = at;
    out.records.clear();
    return out;
  };
  size_t at = 0;
  bool first = true;
  bool in_chunk = false;  // a chunked record is being joined into out.records.back()
  for (;;) {
    if (at >= n) return fail(first ? Error::truncated : Error::missing_end, at);
    Header h;
    if (Error e = read_header(data, n, at, &h); e != Error::none) return fail(e, at);
    const bool mb = (h.flags & kMb) != 0;
    const bool me = (h.flags & kMe) != 0;
    const bool cf = (h.flags & kCf) != 0;
    if (mb != first) return fail(Error::missing_begin, at);
    if (h.tnf == Tnf::reserved) return fail(Error::reserved_tnf, at);
    if (h.tnf == Tnf::empty && (h.type_length != 0 || h.id_length != 0 || h.payload_length != 0)) {
      return fail(Error::bad_empty_record, at);
    }
    if (in_chunk) {
      // Later chunks: TNF unchanged, no type, no ID.
      if (h.tnf != Tnf::unchanged || h.type_length != 0 || h.id_length != 0) {
        return fail(Error::bad_chunk, at);
      }
      Bytes& payload = out.records.back().payload;
      payload.insert(payload.end(), data + h.payload_at, data + h.end);
    } else {
      if (h.tnf == Tnf::unchanged) return fail(Error::bad_chunk, at);
      out.records.push_back(Record{h.tnf, slice(data, h.type_at, h.type_length),
                                   slice(data, h.id_at, h.id_length),
                                   slice(data, h.payload_at, h.payload_length)});
    }
    in_chunk = cf;
    // A chunked record ends within the message: its last chunk comes before ME.
    if (cf && me) return fail(Error::bad_chunk, at);
    first = false;
    at = h.end;
    if (me) break;
  }
  if (at != n) return fail(Error::trailing_bytes, at);
  return out;
}

Bytes encode(const std::vector<Record>& records) {
  if (records.empty()) return empty_message();
  Bytes out;
  for (const Record& r : records) {
    if (r.type.size() > 0xFF || r.id.size() > 0xFF || r.payload.size() > 0xFFFFFFFFu) return {};
  }
  for (size_t i = 0; i < records.size(); ++i) {
    uint8_t flags = 0;
    if (i == 0) flags |= kMb;
    if (i + 1 == records.size()) flags |= kMe;
    put_record(out, flags, records[i]);
  }
  return out;
}

Bytes empty_message() { return {kMb | kMe | kSr, 0x00, 0x00}; }

}  // namespace zem::ndef
