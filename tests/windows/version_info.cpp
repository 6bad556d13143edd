// SPDX-License-Identifier: Apache-2.0
// Reads the version resource of Windows files as Explorer does (GetFileVersionInfoW):
// each must carry the version MAJOR.MINOR in its fixed part and as text, the product
// name zemdrv and the license.
//
//   version_info MAJOR MINOR FILE...
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Looks up one string in the block for US English (0409) and Unicode (04B0); strings stored under
// another language are not found. A missing entry gives an empty text, which then fails the
// caller's comparison. The value found points into info, so it is copied into the returned string.
std::wstring text_value(const std::vector<char>& info, const wchar_t* name) {
  const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  void* value = nullptr;
  UINT size = 0;
  if (!VerQueryValueW(info.data(), key.c_str(), &value, &size) || value == nullptr) return L"";
  return static_cast<const wchar_t*>(value);
}

// Returns the number of mismatches in one file. Without a readable resource or fixed part it stops
// at 1, as there is nothing left to compare.
int check(const wchar_t* path, unsigned major, unsigned minor) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  if (size == 0) {
    std::fwprintf(stderr, L"%ls: no version resource (%lu)\n", path, GetLastError());
    return 1;
  }
  // The pointers VerQueryValueW hands out lie inside this buffer, so it has to outlive the queries
  // below.
  std::vector<char> info(size);
  if (!GetFileVersionInfoW(path, 0, size, info.data())) {
    std::fwprintf(stderr, L"%ls: GetFileVersionInfoW failed (%lu)\n", path, GetLastError());
    return 1;
  }
  int failures = 0;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_size = 0;
  if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size) || fixed == nullptr ||
      fixed->dwSignature != 0xFEEF04BD) {
    std::fwprintf(stderr, L"%ls: no fixed version information\n", path);
    return 1;
  }
  // The major number fills the high 16 bits and the minor the low 16: 16.85 becomes 0x00100055.
  // The file version's lower half must be 0, so the full version is 16.85.0.0.
  const DWORD expected_ms = (major << 16) | minor;
  if (fixed->dwFileVersionMS != expected_ms || fixed->dwFileVersionLS != 0 ||
      fixed->dwProductVersionMS != expected_ms) {
    std::fwprintf(stderr, L"%ls: version %lu.%lu.%lu.%lu\n", path, fixed->dwFileVersionMS >> 16,
                  fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF);
    ++failures;
  }
  const std::wstring version = std::to_wstring(major) + L"." + std::to_wstring(minor);
  struct Expected {
    const wchar_t* name;
    std::wstring value;
  };
  const Expected expected[] = {
      {L"ProductName", L"zemdrv"},
      {L"FileVersion", version},
      {L"ProductVersion", version},
      {L"LegalCopyright", L"Licensed under the Apache License 2.0"},
      {L"License", L"Apache-2.0"},
  };
  for (const Expected& e : expected) {
    const std::wstring got = text_value(info, e.name);
    if (got != e.value) {
      std::fwprintf(stderr, L"%ls: %ls is \"%ls\", not \"%ls\"\n", path, e.name, got.c_str(), e.value.c_str());
      ++failures;
    }
  }
  // The description has no fixed wording here; it just must not be empty.
  if (text_value(info, L"FileDescription").empty()) {
    std::fwprintf(stderr, L"%ls: no FileDescription\n", path);
    ++failures;
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: version_info MAJOR MINOR FILE...\n");
    return 2;
  }
  const unsigned major = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
  const unsigned minor = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  int failures = 0;
  // Failures add up over the files, so a bad one doesn't keep the rest from being checked.
  for (int i = 3; i < argc; ++i) {
    const std::string narrow = argv[i];
    failures += check(std::wstring(narrow.begin(), narrow.end()).c_str(), major, minor);
  }
  if (failures == 0) std::printf("version resources: %d files carry %u.%u, zemdrv, Apache-2.0\n", argc - 3, major, minor);
  return failures == 0 ? 0 : 1;
}
