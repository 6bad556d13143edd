// SPDX-License-Identifier: Apache-2.0
// Ports named by what they are: see tools/port_names.hpp.
#include "tools/port_names.hpp"

#include <cstdlib>

namespace zemctl {
namespace {

// Up to four hex digits as a number; -1 when not.
long hex_id(const std::string& s) {
  // The digit check comes before strtol, which by itself would take a sign, leading blanks, a "0x"
  // prefix or trailing text. "0403" and "403" both give 1027.
  if (s.empty() || s.size() > 4 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return -1;
  return std::strtol(s.c_str(), nullptr, 16);
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t at = s.find(sep, from);
    // Without a further separator, at is npos and the count still reaches past the end, so substr
    // takes the rest. Empty parts are kept: "a::b" gives "a", "", "b".
    parts.push_back(s.substr(from, at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

}  // namespace

bool is_usb_name(const std::string& name) { return name.rfind("usb:", 0) == 0; }

ResolvedPort resolve_port(const std::string& name, const std::vector<os::SerialDevice>& devices) {
  if (!is_usb_name(name)) return {name, ""};
  // The serial number may itself hold colons: everything after the third.
  std::vector<std::string> parts = split(name.substr(4), ':');
  std::string serial;
  if (parts.size() > 2) {
    // "usb:0403:6001:A:B" splits into four parts, and the last two are joined again as "A:B". A
    // trailing colon with nothing after it leaves serial empty, the same as giving none.
    for (size_t i = 2; i < parts.size(); ++i) serial += (i > 2 ? ":" : "") + parts[i];
    parts.resize(2);
  }
  const long vid = parts.size() == 2 ? hex_id(parts[0]) : -1;
  const long pid = parts.size() == 2 ? hex_id(parts[1]) : -1;
  if (vid < 0 || pid < 0)
    return {"", "a USB port name is usb:VID:PID or usb:VID:PID:SERIAL (ids in hex), not \"" + name + "\""};
  std::vector<const os::SerialDevice*> found;
  for (const os::SerialDevice& d : devices) {
    // Ids compare as numbers, so letter case and leading zeros do not matter. A device without ids
    // gives -1, which cannot equal the non-negative vid and pid here. The serial must match
    // exactly.
    if (hex_id(d.vendor_id) == vid && hex_id(d.product_id) == pid && (serial.empty() || d.serial == serial))
      found.push_back(&d);
  }
  if (found.empty()) return {"", "no serial device is " + name + " (zemctl ports lists them, zemctl doctor checks one)"};
  if (found.size() > 1) {
    std::string list;
    for (const os::SerialDevice* d : found) list += (list.empty() ? "" : ", ") + d->path + " (serial " + d->serial + ")";
    return {"", std::to_string(found.size()) + " serial devices are " + name + ": " + list +
                    "; name one with usb:VID:PID:SERIAL"};
  }
  return {found.front()->by_id.empty() ? found.front()->path : found.front()->by_id, ""};
}

ResolvedPort resolve_port(const std::string& name) {
  if (!is_usb_name(name)) return {name, ""};
  // The devices are listed anew on each call, which lets Reconnector::reopen find an adapter that
  // came back under another path.
  return resolve_port(name, os::serial_devices());
}

std::string library_device_path(const std::string& name) {
#if defined(_WIN32)
  return name;
#else
  std::string digits;
  if (name.size() >= 4 && (name[0] == 'C' || name[0] == 'c') && (name[1] == 'O' || name[1] == 'o') &&
      (name[2] == 'M' || name[2] == 'm')) {
    digits = name.substr(3);
    if (!digits.empty() && digits.back() == ':') digits.pop_back();
  }
  // At most six digits keeps stol from throwing on overflow; a longer number, or "COM:" with no
  // digits, is returned unchanged as a path.
  if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return name;
  const long n = std::stol(digits);
  // COM5 becomes /dev/ttyS4, while COM0 has no counterpart and stays as it is.
  return n >= 1 ? "/dev/ttyS" + std::to_string(n - 1) : name;
#endif
}

std::string describe(const os::SerialDevice& d) {
  std::string s;
  for (const std::string& part : {d.vendor_id.empty() ? "" : d.vendor_id + ":" + d.product_id, d.manufacturer, d.product})
    if (!part.empty()) s += (s.empty() ? "" : " ") + part;
  // The comma depends on whether anything precedes it, so a device with only a driver reads
  // "driver ftdi_sio".
  if (!d.serial.empty()) s += (s.empty() ? "serial " : ", serial ") + d.serial;
  if (!d.driver.empty()) s += (s.empty() ? "driver " : ", driver ") + d.driver;
  return s;
}

}  // namespace zemctl
