// SPDX-License-Identifier: Apache-2.0
#include "core/link.hpp"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/frames.hpp"
#include "core/results.hpp"

namespace zem {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Both values occur in the settings: -1 is the default and the state after a close, 0 is what
// initialize leaves after a failed open.
bool no_handle(int32_t h) { return h == kNoHandle || h == 0; }

uint32_t low8(uint32_t v) { return v & 0xFF; }


// One read call on the port under the lock; traces what came.
bool port_read(Driver& d, int32_t h, uint8_t* buffer, uint32_t n, uint32_t* got) {
  *got = 0;
  bool ok;
  {
    Guard g(d.port_lock);
    ok = d.platform().read(h, buffer, n, got);
    // Fetched before the lock is released, so that another thread's port call under the same lock
    // cannot replace the reason first.
    if (!ok) note_os_error(d);
  }
  if (!ok) *got = 0;
  // The count is capped because the trace below reads that many bytes from a buffer of n.
  if (*got > n) *got = n;
  d.trace(TraceDirection::read, buffer, *got);
  return ok;
}

// A failed write is not traced, and its count may be non-zero; link_write reports 0 bytes in that
// case.
bool port_write(Driver& d, int32_t h, const uint8_t* buffer, uint32_t n, uint32_t* took) {
  *took = 0;
  bool ok;
  {
    Guard g(d.port_lock);
    ok = d.platform().write(h, buffer, n, took);
    if (!ok) note_os_error(d);
  }
  if (*took > n) *took = n;
  if (ok) d.trace(TraceDirection::written, buffer, *took);
  return ok;
}

// Raw 8N1, no flow control, control lines driven only by link_line_control.
platform::LineSettings open_line_settings(platform::LineSettings s) {
  // The caller passes in the port's current settings, so fields not assigned here keep their
  // values.
  s.baud = 57600;
  s.data_bits = 8;
  s.parity = platform::Parity::none;
  s.stop_bits = platform::StopBits::one;
  s.binary = true;
  s.parity_check = true;
  s.tx_continue_on_xoff = true;
  s.cts_flow = false;
  s.dsr_flow = false;
  s.dtr_auto = false;
  s.rts_auto = false;
  s.xon_xoff = false;
  s.error_char = false;
  s.null_strip = false;
  s.abort_on_error = false;
  return s;
}

constexpr platform::Timeouts kOpenTimeouts{.read_interval_ms = 5,
                                           .read_total_multiplier_ms = 10,
                                           .read_total_constant_ms = 100,
                                           .write_total_multiplier_ms = 10,
                                           .write_total_constant_ms = 100};

// A flush stops after this many bytes, so that a device that never stops sending
// cannot hold the caller for ever.
constexpr uint32_t kFlushLimit = 65536;

}  // namespace

bool sequenced_frames(const Driver& d) {
  if (d.link.port_type != kPortSequenced) return false;
  const FrameKind* kind = frame_kind(effective_protocol_type(d));
  return kind != nullptr && kind->link_sequence;
}

void note_os_error(Driver& d) { d.last_os_error = d.platform().last_error(); }

// Nothing is opened or closed here: the name waits for the next open_interface, while the type
// steers the other link functions at once. A null name keeps the earlier one.
uint32_t set_port_type(Driver& d, uint32_t type, const wchar_t* name) {
  d.link.port_type = type;
  if (name != nullptr) d.link.port_name = name;
  return low8(type);
}

// Loads the card library, installs its driver, asks for the slot's device name and opens that
// device. Failure is 0 here, which open_interface turns into -1.
int32_t link_open_pccard(Driver& d, uint16_t slot) {
  auto library = d.platform().load_library(kElSerialLibrary);
  if (!library) return 0;
  auto get_name = reinterpret_cast<ElsGetComPortNameFn>(library->symbol("ELS_GetCOMPortName"));
  auto install = reinterpret_cast<ElsInstallElSerialDriverFn>(library->symbol("ELS_InstallElSerialDriver"));
  int32_t handle = 0;
  if (get_name != nullptr && install != nullptr) {
    // A non-zero answer only leads to the message; the port name is asked for either way.
    if (install() != 0) {
      d.notify("Installation", "Installation complete.\n\nTo initialise driver, eject and insert PC-Card now.",
               0);
    }
    char name[20] = {};
    // Goes in as the room in name and comes back as the length of the name, so 0 means no name was
    // delivered.
    uint32_t size = sizeof name;
    if (get_name(slot, name, &size) == 0 && size != 0) {
      name[sizeof name - 1] = 0;  // the library's name may not be terminated
      std::wstring wide(name, name + std::strlen(name));
      Guard g(d.port_lock);
      int32_t h = d.platform().open(wide, false);
      if (h <= 0) note_os_error(d);
      handle = h > 0 ? h : 0;
    } else {
      char text[1000];
      std::snprintf(text, sizeof text, "No Card Detected in slot %d\n", static_cast<int>(slot));
      d.notify("elSerial", text, 1);
    }
  }
  return handle;
}

int32_t open_interface(Driver& d, const wchar_t* name) {
  uint32_t type = low8(d.link.port_type);
  d.last_os_error = {};
  if (type == kPortNone) return kNoHandle;

  int32_t h = d.settings.handle;  // port types 3, 5 and 6 work on the host's handle
  bool opened_here = false;
  if (type == kPortPcCard) {
    Guard g(d.port_lock);
    h = link_open_pccard(d, 0);
    if (h == 0) return kNoHandle;
    opened_here = true;
    uint8_t in[4] = {};
    uint8_t out[4] = {};
    uint32_t returned = 0;
    d.platform().device_control(h, kPcCardControlCode, in, sizeof in, out, sizeof out, &returned);
  }
  std::wstring port_name = name != nullptr ? std::wstring(name) : d.link.port_name;

  {
    Guard g(d.port_lock);
    if (type == kPortCom || type == kPortSequenced) {
      h = d.platform().open(port_name, true);
      if (h <= 0) {
        note_os_error(d);
        return kNoHandle;
      }
      opened_here = true;
      // A driver without the mode (a pseudo-terminal) is no failure of the open.
      d.link.low_latency_active = d.link.low_latency && d.platform().set_low_latency(h);
    } else {
      d.link.low_latency_active = false;  // a host's handle keeps the mode it has
    }
    platform::LineSettings line;
    bool ok = d.platform().get_line(h, &line) && d.platform().set_line(h, open_line_settings(line));
    platform::Timeouts timeouts;
    ok = ok && d.platform().get_timeouts(h, &timeouts) && d.platform().set_timeouts(h, kOpenTimeouts);
    if (!ok) {
      note_os_error(d);
      // A device we opened and cannot configure is not kept open.
      if (opened_here) d.platform().close(h);
      return kNoHandle;
    }
  }
  d.settings.handle = h;
  set_interface_type(d, d.settings.interface_type);
  return h;
}

// Drops DTR, gives the device 100 ms, then closes. The result of the DTR step is ignored, so a
// port that no longer answers is still closed. When the close fails the stored handle stays.
uint32_t close_interface(Driver& d, int32_t handle) {
  if (d.link.port_type == kPortNone || no_handle(handle)) return kCloseFailed;
  link_line_control(d, handle, LineFunction::clr_dtr);
  d.platform().sleep_ms(100);
  bool closed;
  {
    Guard g(d.port_lock);
    closed = d.platform().close(handle);
    if (!closed) note_os_error(d);
  }
  if (!closed) return kCloseFailed;
  d.settings.handle = kNoHandle;
  return kOk;
}

// Returns the handle while the port answers a status query; otherwise closes it and returns -1.
// Stream and unchecked ports get their handle back without a query.
int32_t get_port_state(Driver& d, int32_t handle) {
  if (no_handle(handle)) return handle;
  if (d.link.port_type == kPortStream || d.link.port_type == kPortUnchecked) return handle;
  bool alive;
  {
    Guard g(d.port_lock);
    uint32_t queued = 0;
    alive = d.platform().comm_status(handle, &queued);
    if (!alive) note_os_error(d);
  }
  if (alive) return handle;
  close_interface(d, handle);
  return kNoHandle;
}

// Stores the band, then applies its baud rate and line steps if a live port exists. With the
// defaults (1356, automatic protocol) that means 57600 baud, RTS set, DTR cleared, 200 ms, DTR
// set. An unknown band is refused and changes nothing; a known one returns 0 even without a port.
uint32_t set_interface_type(Driver& d, int32_t type) {
  struct Wake {
    uint32_t baud;  // 0: unchanged
    LineFunction steps[3];
    uint32_t wait_ms[3];  // wait before the step
    int count;
  };
  switch (type) {
    case 5:
    case 16:
    case 125:
    case 868:
    case 1356:
      break;
    default:
      return kNoPort;
  }
  d.settings.interface_type = type;
  // This probe also closes a port that has stopped answering, in which case the band is stored but
  // no line is touched.
  int32_t h = get_handle(d);
  if (no_handle(h)) return kOk;

  using F = LineFunction;
  int32_t protocol = effective_protocol_type(d);
  Wake wake{};
  if (type == 5) {
    wake = {4800, {F::set_dtr, F::clr_rts}, {0, 0}, 2};
  } else if (type == 16) {
    wake = {57600, {F::set_dtr, F::set_rts}, {0, 0}, 2};
  } else if (type == 125) {
    wake = {19200, {F::clr_rts, F::set_dtr}, {0, 5}, 2};
  } else if (type == 868 && protocol == kProtocolIntprotV4) {
    wake = {57600, {F::set_rts, F::clr_dtr, F::set_dtr}, {0, 0, 200}, 3};
  } else if (type == 868 && protocol == kProtocolCn) {
    wake = {115200, {F::set_rts, F::set_dtr}, {0, 5}, 2};
  } else if (type == 1356 && protocol == kProtocolClassic) {
    wake = {57600, {F::set_rts, F::clr_dtr, F::set_dtr}, {0, 0, 200}, 3};
  } else if (type == 1356 && protocol == kProtocolLen) {
    wake = {115200, {F::set_rts, F::clr_dtr, F::set_dtr}, {0, 0, 200}, 3};
  } else {
    return kOk;  // this band and protocol keep the line as it is
  }
  // The result is not checked: port types other than COM and sequenced refuse a baud change, and
  // the line steps below still run.
  link_set_baud(d, h, wake.baud);
  for (int i = 0; i < wake.count; ++i) {
    // The wait stands before its step, so the 200 ms ahead of the last set_dtr is the time DTR
    // stays low.
    if (wake.wait_ms[i] != 0) d.platform().sleep_ms(wake.wait_ms[i]);
    link_line_control(d, h, wake.steps[i]);
  }
  return kOk;
}

// Under emulation no port is touched and the call succeeds.
uint32_t initialize(Driver& d) {
  if (d.settings.emulation) return kOk;
  int32_t h = open_interface(d, nullptr);
  if (h == kNoHandle) {
    d.settings.handle = 0;
    return kNoPort;
  }
  d.settings.handle = h;
  return kOk;
}

// A port found dead by get_handle has already been closed there, so it counts as success here.
uint32_t terminate(Driver& d) {
  if (d.settings.emulation) return kOk;
  int32_t h = get_handle(d);
  if (no_handle(h)) return kOk;
  return close_interface(d, h);
}

// On a sequenced port, one extra byte goes out behind the frame and is hidden from the caller's
// count: a 5-byte frame sends 6 bytes and reports 5.
uint32_t link_write(Driver& d, int32_t handle, uint8_t* buffer, uint32_t n, uint32_t* written) {
  uint32_t dummy = 0;
  if (written == nullptr) written = &dummy;
  *written = 0;
  if (d.link.port_type == kPortNone || buffer == nullptr) return 0;
  uint32_t took = 0;
  if (sequenced_frames(d)) {
    // Numbers run from 1 to 254 and then start again at 1; 0 and 255 are not sent.
    uint8_t next = d.link.sequence >= 254 ? 1 : static_cast<uint8_t>(d.link.sequence + 1);
    // Kept before the write, because link_read compares the echo with it. A failed write uses up
    // its number too.
    d.link.sequence = next;
    buffer[n] = next;
    if (!port_write(d, handle, buffer, n + 1, &took)) return 0;
    // The caller sees the frame's own length; a short write stays visible as such.
    *written = took > 0 ? took - 1 : 0;
    return 1;
  }
  if (!port_write(d, handle, buffer, n, &took)) return 0;
  *written = took;
  return 1;
}

// Waits according to the port type, then makes a single read. Running out of time is not a failure
// in itself: the read takes whatever has arrived, so callers must look at the count.
uint32_t link_read(Driver& d, int32_t handle, uint8_t* buffer, uint32_t n, uint32_t* read,
                   bool first_piece) {
  uint32_t dummy = 0;
  if (read == nullptr) read = &dummy;
  *read = 0;
  if (buffer == nullptr) return 0;
  uint32_t type = d.link.port_type;
  if (type == kPortCom || type == kPortPcCard) {
    link_wait_for(d, handle, type == kPortCom ? 60 : 35, n);
    return port_read(d, handle, buffer, n, read) ? 1 : 0;
  }
  if (type == kPortNone) return 0;
  // External, stream and unchecked ports go straight to the read without a wait. Later pieces on a
  // sequenced port wait, but carry no echo to remove.
  if (!sequenced_frames(d) || !first_piece) {
    if (sequenced_frames(d)) link_wait_for(d, handle, 200, n);
    return port_read(d, handle, buffer, n, read) ? 1 : 0;
  }
  // First piece on a sequenced port: the reply is preceded by the echo of the
  // sequence byte, and the start byte carries the link flag 0x40.
  link_wait_for(d, handle, 200, n + 1);
  // One byte larger than the biggest piece, to hold the echo: n = 1024 just fits, 1025 is refused.
  uint8_t local[kLinkPieceMax + 1];
  if (n + 1 > sizeof local) return 0;
  uint32_t got = 0;
  if (!port_read(d, handle, local, n + 1, &got)) return 0;
  // Nothing arrived: this is a done call with a count of 0, not a wrong echo.
  if (got == 0) return 1;
  // The bytes have already been taken from the port, so a second read will not see them again.
  if (local[0] != d.link.sequence) return 0;
  // With sequence 07, the bytes 07 41 00 become 01 00 and a count of 2.
  std::memcpy(buffer, local + 1, got - 1);
  if (got > 1) buffer[0] &= static_cast<uint8_t>(~0x40);
  *read = got - 1;
  return 1;
}

void link_wait_for(Driver& d, int32_t handle, uint32_t wait_ms, uint32_t n) {
  if (low8(d.link.port_type) == kPortNone || n == 0 || wait_ms == 0) return;
  auto& p = d.platform();
  // Elapsed time is an unsigned difference, which stays right when the tick counter wraps past
  // zero.
  uint32_t start = p.ticks_ms();
  // A device that hung up sends nothing more: the wait ends at once, and the read
  // that follows fails. (A stream port's wait always lasts its whole time.)
  auto hung_up = [&] {
    if (no_handle(handle) || d.link.port_type == kPortStream) return false;
    Guard g(d.port_lock);
    if (!p.hung_up(handle)) return false;
    note_os_error(d);
    return true;
  };
  if (d.link.wait == WaitStrategy::poll_5ms) {
    // On a stream port the count is always 0, so this loop runs until the time is up.
    while (link_bytes_waiting(d, handle) < n) {
      if (p.ticks_ms() - start > wait_ms) return;
      if (hung_up()) return;
      p.sleep_ms(5);
    }
    return;
  }
  // Wake on arrival, with the same limit: the wait ends when n bytes are waiting or
  // wait_ms have passed. Where the input queue cannot be seen (stream port, no
  // handle, a port that does not answer) the wait lasts its whole time.
  for (;;) {
    uint32_t elapsed = p.ticks_ms() - start;
    if (elapsed >= wait_ms) return;
    uint32_t queued = 0;
    bool seen = d.link.port_type != kPortStream && !no_handle(handle);
    if (seen) {
      Guard g(d.port_lock);
      // The lock covers only the status query, not the waits below, so other threads can use the
      // port meanwhile.
      seen = p.comm_status(handle, &queued);
    }
    if (!seen) {
      if (hung_up()) return;
      p.sleep_ms(wait_ms - elapsed);
      return;
    }
    if (queued >= n) return;
    // An early wake does no harm: the loop looks at the queue and the clock again. The remaining
    // time is above 0 here because of the check at the top.
    p.wait_input(handle, n, wait_ms - elapsed);
  }
}

// Discards what is waiting, for example 300 bytes as 256 and then 44. It reads the platform
// directly, so dropped bytes do not appear in the trace.
void link_flush_input(Driver& d, int32_t handle) {
  if (d.link.port_type == kPortNone) return;
  Guard g(d.port_lock);
  uint8_t scratch[256];
  uint32_t dropped = 0;
  while (dropped < kFlushLimit) {
    uint32_t waiting = link_bytes_waiting(d, handle);
    if (waiting == 0) return;
    uint32_t got = 0;
    // Asking for no more than is already waiting keeps the read from sitting out its timeout.
    uint32_t want = waiting < sizeof scratch ? waiting : static_cast<uint32_t>(sizeof scratch);
    if (!d.platform().read(handle, scratch, want, &got) || got == 0) return;
    dropped += got;
  }
}

// 0 can mean an empty queue or one that cannot be seen, so it does not prove that the port is
// alive.
uint32_t link_bytes_waiting(Driver& d, int32_t handle) {
  if (handle == kNoHandle || d.link.port_type == kPortNone || d.link.port_type == kPortStream) return 0;
  Guard g(d.port_lock);
  uint32_t queued = 0;
  if (!d.platform().comm_status(handle, &queued)) return 0;
  return queued;
}

uint32_t link_line_control(Driver& d, int32_t handle, LineFunction function) {
  if (d.link.port_type == kPortNone) return 0;
  {
    Guard g(d.port_lock);
    uint32_t queued = 0;
    // A port that does not answer the status query gets no line change.
    if (!d.platform().comm_status(handle, &queued)) return 0;
  }
  return d.platform().line_function(handle, function) ? 1 : 0;
}

// Changes the rate of COM and sequenced ports only; a PC-Card port keeps the 57600 set at opening.
uint32_t link_set_baud(Driver& d, int32_t handle, uint32_t baud) {
  uint32_t type = d.link.port_type;
  if ((type != kPortCom && type != kPortSequenced) || no_handle(handle)) return kNoPort;
  Guard g(d.port_lock);
  platform::LineSettings line;
  if (!d.platform().get_line(handle, &line)) return kNoPort;
  // An equal rate leaves the line alone, frame format included.
  if (line.baud == baud) return kOk;
  line.baud = baud;
  line.data_bits = 8;
  line.parity = platform::Parity::none;
  line.stop_bits = platform::StopBits::one;
  return d.platform().set_line(handle, line) ? kOk : kNoPort;
}

uint32_t link_modem_status(Driver& d, int32_t handle, uint32_t* bits) {
  uint32_t type = d.link.port_type;
  if ((type != kPortCom && type != kPortSequenced) || bits == nullptr) return 0;
  Guard g(d.port_lock);
  return d.platform().modem_status(handle, bits) ? 1 : 0;
}

}  // namespace zem
