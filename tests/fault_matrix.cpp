// SPDX-License-Identifier: Apache-2.0
// The fault matrix's runner: one export call on a fresh scripted device with the
// virtual reader, under one disturbance.
#include "tests/fault_matrix.hpp"

#include <algorithm>

#include "platform/scripted.hpp"
#include "tests/export_table.hpp"
#include "zemdrv.h"

namespace zem::matrix {

uint8_t* Buffers::out(size_t n, uint8_t fill) {
  Block b{std::make_unique<uint8_t[]>(n + kGuard), n};
  std::fill(b.bytes.get(), b.bytes.get() + n, fill);
  for (size_t i = 0; i < kGuard; ++i) b.bytes[n + i] = static_cast<uint8_t>(0xC3 ^ (i * 29));
  outs_.push_back(std::move(b));
  return outs_.back().bytes.get();
}

const uint8_t* Buffers::in(const std::string& hex_text) {
  ins_.push_back(platform::hex(hex_text));
  if (ins_.back().empty()) ins_.back().push_back(0);
  ins_.back().resize(ins_.back().size() + input_room_, 0);
  return ins_.back().data();
}

const uint8_t* Buffers::in(size_t n, uint8_t fill) {
  ins_.emplace_back(std::max<size_t>(n, 1), fill);
  ins_.back().resize(ins_.back().size() + input_room_, 0);
  return ins_.back().data();
}

const uint32_t* Buffers::words(std::initializer_list<uint32_t> values) {
  words_.emplace_back(values);
  if (words_.back().empty()) words_.back().push_back(0);
  return words_.back().data();
}

std::string Buffers::overrun() const {
  for (size_t k = 0; k < outs_.size(); ++k) {
    const Block& b = outs_[k];
    for (size_t i = 0; i < kGuard; ++i)
      if (b.bytes[b.size + i] != static_cast<uint8_t>(0xC3 ^ (i * 29)))
        return "output " + std::to_string(k) + " of " + std::to_string(b.size) + " bytes";
  }
  return {};
}

const Row* find_row(const std::string& name) {
  for (const Row& r : rows())
    if (name == r.name) return &r;
  return nullptr;
}

std::vector<std::string> exported_names() {
  std::vector<std::string> names;
  for (const test::ExportRow& row : test::export_rows()) names.push_back(row.name);
  return names;
}

sim::Fault untouched() { return sim::Fault{.type = sim::Fault::Type::delay, .delay_ms = 0}; }

uint32_t read_timeout_ms(uint32_t n) { return 100 + 10 * n; }

LongFrame long_frame(sim::FrameKind kind) {
  switch (kind) {
    case sim::FrameKind::classic:
      return {"classic", 5, 255};  // 01 st FF d0 d1, 253 data, CRC
    case sim::FrameKind::sum:
      return {"protocol 2", 4, 255};  // 01 st FF d0, 254 data, sum
    case sim::FrameKind::len:
      return {"LEN", 4, 252};  // FF aux st d0, 250 data, CRC
    case sim::FrameKind::intprotv4:
      return {"intprotv4", 7, 1017};  // 02 seq FF FF st d0 d1 ...
    case sim::FrameKind::tunnel:
      return {"tunnel", 7, 1017};
    case sim::FrameKind::cn:
      return {"cn", 10, 1014};  // a length of 0xFFFF
  }
  return {"classic", 5, 255};
}

namespace {

uint32_t to_ms(uint64_t us) { return static_cast<uint32_t>((us + 999) / 1000); }

// An answer of the largest length its frame kind can state, complete with a correct
// checksum (cn messages carry none: their 16-bit length says 0xFFFF).
sim::Reply oversize_reply(const sim::Request& request, bool header_only) {
  sim::Reply reply;
  size_t data = 255;
  switch (request.kind) {
    case sim::FrameKind::classic:
    case sim::FrameKind::sum:
      data = 255;
      break;
    case sim::FrameKind::len:
      data = 251;
      break;  // LEN = aux st data hi lo
    case sim::FrameKind::intprotv4:
      data = 0xFFFF - 3;
      break;  // LEN = st data lo hi
    case sim::FrameKind::tunnel:
      data = 0xFFFF - 3;
      break;
    case sim::FrameKind::cn:
      data = 0;
      break;
  }
  reply.data.assign(data, 0x5A);
  sim::Bytes frame;
  if (request.kind == sim::FrameKind::tunnel) {
    // The outer intprotv4 frame states the most.
    frame = sim::build_intprot_reply(request.sequence, reply);
  } else if (const sim::Codec* codec = sim::codec_for(request.kind)) {
    frame = codec->build(request, reply);
  }
  if (request.kind == sim::FrameKind::cn && frame.size() >= 10) {
    frame[8] = 0xFF;
    frame[9] = 0xFF;
    frame.resize(0xFFFF, 0x5A);
  }
  if (header_only) frame.resize(std::min<size_t>(frame.size(), long_frame(request.kind).header));
  sim::Reply raw;
  raw.raw = std::move(frame);
  return raw;
}

}  // namespace

Observation run(const Row& row, const Disturbance& disturbance) {
  // The requests of the clean run, whose keys the oversized answer takes over.
  std::vector<sim::Request> keys;
  if (disturbance.oversize_request) {
    keys = run(row, Disturbance{.sequenced = disturbance.sequenced, .input_room = disturbance.input_room}).requests;
  }
  Observation seen;
  platform::ScriptedPlatform platform;
  platform::ScriptedDevice& device = platform.add_device(L"COM2:");
  reset_default_driver(&platform);
  {
    sim::Reader reader;
    reader.attach(device);
    // The same delivery as attach() makes, recording every piece.
    auto record = [&] {
      device.set_responder([&reader, &seen](platform::ScriptedDevice& dev, const platform::Bytes& written) {
        for (const sim::Delivery& d : reader.receive(written.data(), written.size(), true)) {
          seen.frames.push_back(d.bytes);
          dev.deliver(d.bytes, to_ms(d.at_us));
        }
      });
    };
    record();
    sim::place_demo(reader, "all");
    reader.settings().protocol = row.setup.protocol;
    reader.settings().sequenced_port = disturbance.sequenced;

    c_set_port_type(disturbance.sequenced ? 2 : 0, L"COM2:");
    const int32_t handle = c_openinterface(nullptr);
    c_set_interface_type(row.setup.band);
    c_set_protocol_type(row.setup.protocol);

    if (disturbance.oversize_request) {
      const size_t target = *disturbance.oversize_request;
      const bool header_only = disturbance.header_only;
      auto count = std::make_shared<size_t>(0);
      for (const sim::Request& r : keys) {
        reader.set_handler(r.kind, r.command, [count, target, header_only](sim::Reader&, const sim::Request& rq) {
          if ((*count)++ != target) return sim::pass();
          if (!header_only) return sim::Answer(oversize_reply(rq, false));
          // The header, then nothing for a minute: one stray byte then, so that
          // the port's read time-outs run their course on the virtual clock (a
          // scripted read with nothing on its way returns at once).
          sim::Reply stray;
          stray.raw = {0x00};
          stray.delay_ms = 60000;
          return sim::Answer(std::vector<sim::Reply>{oversize_reply(rq, true), stray});
        });
      }
    }
    device.clear_records();
    reader.clear_handled();
    seen.frames.clear();
    for (const sim::Fault& f : disturbance.faults) reader.inject(f);
    if (row.setup.prepare != nullptr) {
      sim::Bytes unasked = row.setup.prepare(reader, device);
      record();  // prepare may have attached the reader anew
      if (!unasked.empty()) seen.frames.push_back(std::move(unasked));
    }

    Buffers buffers(disturbance.input_room);
    const uint32_t t0 = platform.now();
    seen.result = row.call(buffers, handle);
    seen.elapsed_ms = platform.now() - t0;
    seen.writes = device.writes().size();
    seen.overrun = buffers.overrun();
    seen.faults_left = reader.faults_pending();
    for (const sim::Handled& h : reader.handled()) seen.requests.push_back(h.request);
    reader.detach();
  }
  reset_default_driver(nullptr);
  return seen;
}

}  // namespace zem::matrix
