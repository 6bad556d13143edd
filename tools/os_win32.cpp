// SPDX-License-Identifier: Apache-2.0
// zemctl's operating-system layer on Windows.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <io.h>

#include <cstdio>
#include <string>

#include "tools/os.hpp"

namespace zemctl::os {
namespace {

void (*g_interrupt_handler)() = nullptr;
bool g_interrupted_once = false;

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

}  // namespace

std::vector<SerialDevice> serial_devices() {
  std::vector<SerialDevice> out;
  wchar_t target[512];
  for (int n = 1; n <= 256; ++n) {
    const std::wstring name = L"COM" + std::to_wstring(n);
    if (QueryDosDeviceW(name.c_str(), target, 512) != 0) out.push_back({"COM" + std::to_string(n) + ":", "serial"});
  }
  return out;
}

bool device_exists(const std::string& path) {
  wchar_t target[512];
  if (QueryDosDeviceW(dos_name(path).c_str(), target, 512) != 0) return true;
  return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int32_t open_own_device(const std::string& path) {
  std::wstring name = dos_name(path);
  if (name.rfind(L"COM", 0) == 0) name = L"\\\\.\\" + name;
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  const intptr_t value = reinterpret_cast<intptr_t>(h);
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

}  // namespace zemctl::os
