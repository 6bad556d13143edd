// SPDX-License-Identifier: Apache-2.0
// zemctl doctor [PORT]: why a reader does not answer. Checks in order, printing for
// each what it found and, where something is wrong, the fix: the device exists; this
// user may open it; it is a terminal; no other process holds it; at which baud rate and frame protocol
// the reader answers (each that the library supports, tried with a short wait); the
// reader's identification; for a USB adapter its latency timer and low-latency mode.
// Exit 0 when a reader answered.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/commands.hpp"
#include "tools/os.hpp"
#include "tools/port_names.hpp"
#include "zemdrv.h"

namespace {

using zemctl::Context;
using zemctl::Row;

// Runs a chain of checks on one serial port, ordered so that each relies on those before it.
// Findings go to a Report, which prints them at once in text mode or gathers them for JSON, and a
// failure that makes later checks pointless ends the run through finish(false). Once the port is
// open, the command switches the library's protocol and band through the entries of a table and
// collects those that get an answer. The first answer supplies the advice and the identification,
// and after a full run the earlier settings are put back.
enum class Status { ok, warn, fail, info };

const char* status_name(Status s) {
  switch (s) {
    case Status::ok: return "ok";
    case Status::warn: return "warn";
    case Status::fail: return "FAIL";
    case Status::info: return "info";
  }
  // Reached only by a value outside the enumerators; without a default label, compilers that check
  // enum switches can point out a missing case.
  return "?";
}

// Keeps the findings in the order they were added. It holds a reference to the context, so it must
// not outlive it.
class Report {
 public:
  explicit Report(Context& c) : c_(c) {}
  // An empty fix means nothing needs doing, and the field is then left out of the row and of the
  // text.
  void add(const std::string& check, Status status, const std::string& finding, const std::string& fix = "") {
    Row row;
    row.text("check", check).text("status", status_name(status)).text("finding", finding);
    if (!fix.empty()) row.text("fix", fix);
    rows_.push_back(row);
    if (c_.out.json()) return;
    std::string line = status_name(status);
    // Pads the status to six columns: "ok" gets four spaces, "FAIL" two. The fix line below is
    // indented by the same six, so it starts under the check's name.
    line.resize(6, ' ');
    c_.out.note(line + check + ": " + finding);
    if (!fix.empty()) c_.out.note("      fix: " + fix);
  }
  // The checks (JSON), the verdict, and the result: 0 when a reader answered.
  uint32_t finish(bool answered) {
    // Text mode has already printed each finding in add, so only JSON needs the collected rows
    // here.
    if (c_.out.json()) c_.out.rows("checks", rows_);
    c_.out.text("verdict", answered ? "a reader answered" : "no reader answered");
    return answered ? 0 : ZEM_FAILURE;
  }

 private:
  Context& c_;
  std::vector<Row> rows_;
};

// A rate and frame protocol that the library speaks: the band and protocol type that
// put the line there.
struct Try {
  // The rate and the frames are only printed; the loop in doctor hands the library just band and
  // protocol, so an edited entry must name the rate that this pair selects.
  uint32_t baud;
  int32_t band;
  int32_t protocol;
  const char* frames;
};
// Order matters: when several entries answer, the earliest one supplies the reader id and the
// recommended options.
constexpr Try kTries[] = {
    {57600, 1356, 3, "classic frames"},   {57600, 868, 4, "intprotv4 frames"}, {115200, 1356, 4098, "LEN frames"},
    {115200, 868, 4097, "cn messages"},   {19200, 125, 3, "classic frames"},  {4800, 5, 3, "classic frames"},
};

// The first entry gives "57600 baud, classic frames (--interface-type 1356 --protocol 3)", so the
// options can be copied onto a command line.
std::string try_name(const Try& t) {
  return std::to_string(t.baud) + " baud, " + t.frames + " (--interface-type " + std::to_string(t.band) +
         " --protocol " + std::to_string(t.protocol) + ")";
}

// The machine's entry of the device: by its path, its stable name, or the path a
// link leads to.
const zemctl::os::SerialDevice* entry_of(const std::vector<zemctl::os::SerialDevice>& devices, const std::string& path) {
  // The result points into the caller's vector and is valid only while that vector lives
  // unchanged. The test for an empty by_id keeps an empty path from matching a device that has no
  // stable name.
  for (const auto& d : devices)
    if (d.path == path || (!d.by_id.empty() && d.by_id == path)) return &d;
  return nullptr;
}

struct OsReason {
  int number = 0;
  std::string text;
};
// Call this right after the failing library call, since a later call such as a close can clear the
// reason. Number 0 means the system gave none.
OsReason os_reason() {
  char text[256] = {};
  int32_t number = 0;
  zem_last_os_error(&number, text, sizeof text);
  return {number, number != 0 ? text : "no reason given"};
}

std::string device_list(const std::vector<zemctl::os::SerialDevice>& devices) {
  std::string list;
  for (const auto& d : devices) {
    const std::string what = zemctl::describe(d);
    list += (list.empty() ? "" : "; ") + d.path + (what.empty() ? "" : " (" + what + ")");
  }
  return list.empty() ? "none" : list;
}

uint32_t doctor(Context& c) {
  Report report(c);
  // The name comes from the argument, else the port name as the user gave it, else the context's
  // port.
  const std::string name = c.optional(0, c.port_name.empty() ? c.port : c.port_name);
  std::vector<zemctl::os::SerialDevice> devices = zemctl::os::serial_devices();

  // 1. The device exists.
  const zemctl::ResolvedPort resolved = zemctl::resolve_port(name, devices);
  const std::string path = zemctl::library_device_path(resolved.path);
  // An empty path means the name could not be resolved, and the resolver's own error is shown;
  // otherwise the name led to a path with no device behind it.
  if (resolved.path.empty() || !zemctl::os::device_exists(path)) {
    report.add("device", Status::fail, resolved.path.empty() ? resolved.error : path + " does not exist",
               "plug the reader in (zemctl ports --watch shows it appear) or name another port; the serial "
               "devices now: " + device_list(devices));
    return report.finish(false);
  }
  // Null for a device outside the machine's list, such as a pseudo-terminal given by path, so the
  // uses below test for it.
  const zemctl::os::SerialDevice* entry = entry_of(devices, path);
  {
    std::string what = entry != nullptr ? zemctl::describe(*entry) : "";
    if (entry != nullptr && !entry->by_id.empty() && entry->by_id != path) what += ", stable name " + entry->by_id;
    report.add("device", Status::ok, path + (name != path ? " (" + name + ")" : "") + " exists" +
                                         (what.empty() ? "" : ": " + what));
  }

  // 2. Permission.
  const zemctl::os::Access access = zemctl::os::device_access(path);
  if (!access.checked) {
    report.add("permission", Status::info, "not checked on this system");
  } else if (!access.allowed) {
    // Group membership is taken up at login, so a user already added to the group needs a new
    // login rather than another usermod.
    const std::string fix = access.user_in_group
                                ? access.user + " is in group " + access.group +
                                      " but this login is not yet: log out and in again (or run newgrp " +
                                      access.group + ")"
                                : "sudo usermod -aG " + access.group + " " + access.user + ", then log out and in again";
    report.add("permission", Status::fail,
               access.user + " may not read and write " + path + " (owner " + access.owner + ", group " +
                   access.group + ")",
               fix);
    return report.finish(false);
  } else {
    report.add("permission", Status::ok, access.user + " may read and write it (group " + access.group + ")");
  }

  // A serial device is a terminal.
  if (!zemctl::os::is_terminal(path)) {
    report.add("serial device", Status::fail, path + " is no serial device (not a terminal)",
               "name the reader's serial port (zemctl ports lists them)");
    return report.finish(false);
  }

  // 3. Other processes that hold it.
  const zemctl::os::Holders holders = zemctl::os::device_holders(path);
  // Holders fall into two lists: those of the device itself, which block the run, and those at the
  // far end of a pseudo-terminal, which are only mentioned. With 812 on the device and 90 on the
  // other side, the finding names 812 and the fix says "kill 812".
  std::string who, other_side;
  int first = 0;
  for (const auto& h : holders.list) {
    std::string& list = h.other_side ? other_side : who;
    list += (list.empty() ? "" : ", ") + std::to_string(h.pid) + " (" + h.name + ")";
    if (!h.other_side && first == 0) first = h.pid;
  }
  if (!who.empty()) {
    report.add("in use", Status::fail, "held open by process " + who,
               "end that program or let it close the port (kill " + std::to_string(first) + ")");
    return report.finish(false);
  }
  if (!holders.checked) {
    report.add("in use", Status::info, "not checked on this system (a port that another program holds does not open)");
  } else {
    // When only this user's processes could be looked at, the wording says so instead of ruling
    // out everyone.
    report.add("in use", Status::ok,
               std::string(holders.every_user ? "no other process" : "no other process of this user") + " has it open" +
                   (other_side.empty() ? "" : " (the other side of the pseudo-terminal: process " + other_side + ")"));
  }

  // 4. The rate and frame protocol it answers at, and 5. its identification.
  const int32_t band_before = c_get_interface_type();
  // Saved with the band because the tries below overwrite both; they are also compared with the
  // first answer to decide whether advice is needed.
  const int32_t protocol_before = c_get_protocol_type();
  const std::wstring wide(path.begin(), path.end());
  // Port type 2 is kept; any other type is opened as 0.
  c_set_port_type(c.port_type == 2 ? 2 : 0, wide.c_str());
  const int32_t handle = c_openinterface(nullptr);
  if (handle == -1) {
    const OsReason why = os_reason();
    report.add("open", Status::fail, "the library cannot open it: " + why.text, zemctl::os::open_failure_fix(why.number));
    return report.finish(false);
  }
  std::vector<const Try*> answered;
  uint32_t reader_id = 0;
  uint8_t data[256] = {};
  // The loop goes on after an answer, so the report can list each combination that works.
  for (const Try& t : kTries) {
    c_set_protocol_type(t.protocol);
    c_set_interface_type(t.band);
    uint32_t id = 0;
    // A buffer for each try, so a later one cannot overwrite the data kept from the first answer.
    uint8_t d[256] = {};
    if (ZEMCTL_CALL(c_read_reader_id_zemr, handle, &id, d) == 0) {
      if (answered.empty()) {
        reader_id = id;
        std::copy(d, d + sizeof d, data);
      }
      answered.push_back(&t);
    }
    // Stops early on Ctrl-C or once the library no longer has an open handle, as further requests
    // would have no port to use.
    if (zemctl::interrupted() || c_get_handle() == -1) break;
  }
  std::string tried;
  for (const Try& t : kTries) tried += (tried.empty() ? "" : "; ") + try_name(t);
  if (answered.empty()) {
    report.add("answer", Status::fail, "no reader answered at any rate and frame protocol the library speaks (" + tried + ")",
               "check that the reader has power and that this is its cable (zemctl --trace reader-id shows the frames)");
  } else {
    std::string at;
    for (const Try* t : answered) at += (at.empty() ? "" : "; ") + try_name(*t);
    // A protocol of -1 counts as a match whatever answered. With 1356 and -1 before, an answer at
    // 1356 and 3 gives no advice; with 868 and 4 before, the fix names 1356 and 3.
    const bool as_set = answered.front()->band == band_before &&
                        (protocol_before == -1 || protocol_before == answered.front()->protocol);
    report.add("answer", Status::ok, "the reader answers at " + at,
               as_set ? "" : "use --interface-type " + std::to_string(answered.front()->band) + " --protocol " +
                                 std::to_string(answered.front()->protocol) + " (or band and protocol in zemctl.toml)");
    // Eight bytes take three characters each, the last one without its space: 7 * 3 + 2 = 23, plus
    // the terminator. Each write's terminator is overwritten by the next byte's digits.
    char hex[3 * 8 + 1] = {};
    for (int i = 0; i < 8; ++i) std::snprintf(hex + 3 * i, 4, i < 7 ? "%02X " : "%02X", data[i]);
    report.add("identification", Status::ok, "reader " + std::to_string(reader_id) + ", data " + hex);
  }

  // 6. The adapter's latency timer and low-latency mode (read while the port is open).
  uint32_t setting = 0, port_low_latency = 0;
  zem_get_low_latency(&setting, &port_low_latency);
  // Listed afresh because the timer may differ now that the library has the port open; the entry
  // found before opening is the fallback, and -1 stands for no timer.
  const std::vector<zemctl::os::SerialDevice> now = zemctl::os::serial_devices();
  const zemctl::os::SerialDevice* open_entry = entry_of(now, path);
  const int timer = open_entry != nullptr ? open_entry->latency_timer_ms
                                          : entry != nullptr ? entry->latency_timer_ms : -1;
  const std::string mode = port_low_latency != 0 ? "low-latency mode on"
                           : setting == 0        ? "low-latency mode off (ZEMDRV_LOW_LATENCY=0 or zem_set_low_latency(0))"
                                                 : "low-latency mode not available (its driver has none)";
  // A timer of 16 ms without low-latency mode gives the warning; 16 ms with the mode on, or 1 ms
  // either way, is ok.
  if (timer < 0) {
    report.add("latency", Status::info, "no latency timer (not a USB serial adapter that has one); " + mode);
  } else if (timer > 1 && port_low_latency == 0) {
    // A timer above 1 must have come from one of the two entries, so entry is not null when
    // open_entry is.
    const zemctl::os::SerialDevice& adapter = open_entry != nullptr ? *open_entry : *entry;
    report.add("latency", Status::warn,
               "latency timer " + std::to_string(timer) + " ms, " + mode + ": a short reply can wait up to " +
                   std::to_string(timer) + " ms in the adapter",
               std::string(setting == 0 ? "leave ZEMDRV_LOW_LATENCY unset, or " : "") +
                   zemctl::os::latency_timer_fix(adapter));
  } else {
    report.add("latency", Status::ok, "latency timer " + std::to_string(timer) + " ms while zemdrv has the port open, " + mode);
  }

  // Closing comes after the latency check, which describes the open port; then the settings return
  // to what they were and the port to the context's own.
  c_closeinterface(handle);
  c_set_protocol_type(protocol_before);
  c_set_interface_type(band_before);
  c_set_port_type(c.port_type, std::wstring(c.port.begin(), c.port.end()).c_str());
  // Only an answer decides the result; a latency warning leaves it at 0.
  return report.finish(!answered.empty());
}

}  // namespace

// No port is needed beforehand because the command opens it itself, after the checks that could
// explain a failure to open.
ZEMCTL_COMMAND({.name = "doctor", .usage = "[PORT]",
                .help = "why a reader does not answer: the device, permission, other processes, the baud rate and "
                        "frame protocol it answers at, its identification, the adapter's latency timer",
                .run = doctor, .needs_port = false, .example = "zemctl doctor usb:0403:6001", .own_port = true});
