// SPDX-License-Identifier: Apache-2.0
// zemctl's operating-system layer on Windows.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "tools/os.hpp"

namespace zemctl::os {
namespace {

// Does the operating-system work through the Win32 API: it finds COM ports by querying their DOS
// device names, passes a device's HANDLE around as a 32-bit integer, and routes Ctrl-C to one
// callback. The pointer and the flag below it are the state kept between calls. on_interrupt
// stores the pointer before it registers on_console_event, which Windows runs on a thread of its
// own.
void (*g_interrupt_handler)() = nullptr;
bool g_interrupted_once = false;

// FALSE passes the event to the next handler, by default the one that ends the process; TRUE stops
// it here.
BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT) return FALSE;
  if (g_interrupted_once) return FALSE;  // the second Ctrl-C ends zemctl
  g_interrupted_once = true;
  if (g_interrupt_handler != nullptr) g_interrupt_handler();
  return TRUE;
}

std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// "COM5:" and "COM5" are the DOS device COM5.
std::wstring dos_name(const std::string& path) {
  std::string p = path;
  if (!p.empty() && p.back() == ':') p.pop_back();
  if (p.rfind("\\\\.\\", 0) == 0) p = p.substr(4);
  return widen(p);
}

// A registry string value as UTF-8 ("" when missing); REG_SZ and REG_EXPAND_SZ.
std::string reg_string(HKEY key, const wchar_t* sub, const wchar_t* name) {
  wchar_t buf[512] = {};
  DWORD size = sizeof buf - sizeof(wchar_t);
  if (RegGetValueW(key, sub, name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, buf, &size) != ERROR_SUCCESS)
    return "";
  std::string out;
  for (const wchar_t* p = buf; *p != 0; ++p) out += *p < 0x80 ? static_cast<char>(*p) : '?';
  return out;
}

int reg_dword(HKEY key, const wchar_t* sub, const wchar_t* name) {
  DWORD value = 0, size = sizeof value;
  if (RegGetValueW(key, sub, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) return -1;
  return static_cast<int>(value);
}

std::vector<std::wstring> subkeys(HKEY key) {
  std::vector<std::wstring> names;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD n = 256;
    if (RegEnumKeyExW(key, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, n);
  }
  return names;
}

std::string narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) s += c < 0x80 ? static_cast<char>(c) : '?';
  return s;
}

// The text after "NAME_" up to the next '&', '+' or '\' in an instance id
// ("VID_0403&PID_6001", "VID_0403+PID_6001+A10K5B2CA"), lower case.
std::string id_part(const std::string& id, const char* name) {
  const size_t at = id.find(name);
  if (at == std::string::npos) return "";
  std::string v = id.substr(at + std::strlen(name), 4);
  for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return v;
}

// "@oem3.inf,%ftdi%;FTDI" -> "FTDI": what follows the last ';' of a localised string.
std::string plain(const std::string& s) {
  const size_t semi = s.rfind(';');
  return s.rfind('@', 0) == 0 && semi != std::string::npos ? s.substr(semi + 1) : s;
}

// The USB devices that carry a COM port, from the device enumeration of the registry:
// USB\VID_x&PID_y\SERIAL and the FTDI bus's FTDIBUS\VID_x+PID_y+SERIAL\0000, each
// with Device Parameters\PortName ("COM5"); FTDI keeps its latency timer there too.
void add_usb_attributes(std::vector<SerialDevice>& devices) {
  struct Bus {
    const wchar_t* key;
    bool ftdi;
  };
  for (const Bus& b : {Bus{L"SYSTEM\\CurrentControlSet\\Enum\\USB", false},
                       Bus{L"SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS", true}}) {
    const wchar_t* bus = b.key;
    HKEY root = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, bus, 0, KEY_READ, &root) != ERROR_SUCCESS) continue;
    for (const std::wstring& device : subkeys(root)) {
      HKEY dev = nullptr;
      if (RegOpenKeyExW(root, device.c_str(), 0, KEY_READ, &dev) != ERROR_SUCCESS) continue;
      for (const std::wstring& instance : subkeys(dev)) {
        HKEY inst = nullptr;
        if (RegOpenKeyExW(dev, instance.c_str(), 0, KEY_READ, &inst) != ERROR_SUCCESS) continue;
        const std::string port = reg_string(inst, L"Device Parameters", L"PortName");
        if (!port.empty()) {
          const std::string id = narrow(device);
          for (SerialDevice& d : devices) {
            std::string name = d.path;
            if (!name.empty() && name.back() == ':') name.pop_back();
            if (_stricmp(name.c_str(), port.c_str()) != 0) continue;
            d.kind = "usb";
            d.vendor_id = id_part(id, "VID_");
            d.product_id = id_part(id, "PID_");
            // USB\...\SERIAL; on the FTDI bus the serial number ends the device id
            // (with a letter for the port behind it).
            const std::string inst_name = narrow(instance);
            const size_t plus = id.rfind('+');
            d.serial = b.ftdi && plus != std::string::npos ? id.substr(plus + 1) : inst_name;
            d.manufacturer = plain(reg_string(inst, nullptr, L"Mfg"));
            d.product = plain(reg_string(inst, nullptr, L"FriendlyName"));
            if (d.product.empty()) d.product = plain(reg_string(inst, nullptr, L"DeviceDesc"));
            d.driver = reg_string(inst, nullptr, L"Service");
            d.latency_timer_ms = reg_dword(inst, L"Device Parameters", L"LatencyTimer");
          }
        }
        RegCloseKey(inst);
      }
      RegCloseKey(dev);
    }
    RegCloseKey(root);
  }
}

}  // namespace

// The COM ports that the system names (HARDWARE\DEVICEMAP\SERIALCOMM) and that exist
// as DOS devices, with the USB ids of those on a USB adapter.
std::vector<SerialDevice> serial_devices() {
  std::vector<SerialDevice> out;
  std::vector<int> numbers;
  wchar_t target[512];
  for (int n = 1; n <= 256; ++n) {
    const std::wstring name = L"COM" + std::to_wstring(n);
    if (QueryDosDeviceW(name.c_str(), target, 512) != 0) numbers.push_back(n);
  }
  HKEY map = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &map) == ERROR_SUCCESS) {
    wchar_t value_name[256];
    wchar_t data[64];
    for (DWORD i = 0;; ++i) {
      DWORD name_size = 256, data_size = sizeof data - sizeof(wchar_t), type = 0;
      if (RegEnumValueW(map, i, value_name, &name_size, nullptr, &type, reinterpret_cast<BYTE*>(data), &data_size) !=
          ERROR_SUCCESS)
        break;
      data[data_size / sizeof(wchar_t)] = 0;
      if (type == REG_SZ && _wcsnicmp(data, L"COM", 3) == 0) {
        const int n = _wtoi(data + 3);
        if (n > 0 && std::find(numbers.begin(), numbers.end(), n) == numbers.end()) numbers.push_back(n);
      }
    }
    RegCloseKey(map);
  }
  std::sort(numbers.begin(), numbers.end());
  for (int n : numbers) out.push_back({"COM" + std::to_string(n) + ":", "serial"});
  add_usb_attributes(out);
  return out;
}

// The device's access is the system's to grant at the open itself: nothing to check.
Access device_access(const std::string&) { return {}; }
// Which process holds a COM port cannot be seen without the system's handle tables.
bool is_terminal(const std::string&) { return true; }  // the open tells
Holders device_holders(const std::string&) { return {}; }


bool device_exists(const std::string& path) {
  wchar_t target[512];
  if (QueryDosDeviceW(dos_name(path).c_str(), target, 512) != 0) return true;
  return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int32_t open_own_device(const std::string& path) {
  std::wstring name = dos_name(path);
  // Ports from COM10 up open only with the device prefix, so COM12: becomes \\.\COM12.
  if (name.rfind(L"COM", 0) == 0) name = L"\\\\.\\" + name;
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  const intptr_t value = reinterpret_cast<intptr_t>(h);
  // The handle has to fit a positive int32_t, since -1 is the answer for failure.
  if (value <= 0 || value > INT32_MAX) {
    CloseHandle(h);
    return -1;
  }
  return static_cast<int32_t>(value);
}

void close_own_device(int32_t handle) { CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle))); }

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

void on_interrupt(void (*handler)()) {
  g_interrupt_handler = handler;
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

std::string open_failure_fix(int error_number) {
  switch (error_number) {
    case ERROR_ACCESS_DENIED: return "another program holds the port (a COM port serves one program at a time): end it";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "the port is not there: plug the adapter in, or name another port (zemctl ports)";
    default: return "the operating system's reason says what is wrong";
  }
}

std::string latency_timer_fix(const SerialDevice&) {
  return "set Latency Timer to 1 ms in the port's Advanced settings (Device Manager, Port Settings)";
}

}  // namespace zemctl::os
