// SPDX-License-Identifier: Apache-2.0
// Loads zemdrv.dll as a host that binds by ordinal does: every row of the export table
// must resolve by ordinal to the same address as by name, and a few exports are called
// through their ordinals.
//
//   load_by_ordinal export_table.inc
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>

namespace {

// The export at an ordinal as a function of type F (through void (*)(), the one function
// pointer type that converts to any other without a warning).
template <class F>
F export_at(HMODULE dll, unsigned ordinal) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(dll, MAKEINTRESOURCEA(ordinal))));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: load_by_ordinal export_table.inc\n");
    return 2;
  }
  HMODULE dll = LoadLibraryW(L"zemdrv.dll");
  if (dll == nullptr) {
    std::fprintf(stderr, "LoadLibraryW(zemdrv.dll) failed: %lu\n", GetLastError());
    return 1;
  }
  std::ifstream table(argv[1]);
  const std::regex row(R"(^ZEM_EXPORT\((\d+),\s*(\w+)\))");
  std::string line;
  int rows = 0, failures = 0;
  while (std::getline(table, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, row)) continue;
    ++rows;
    const unsigned ordinal = static_cast<unsigned>(std::stoul(m[1]));
    FARPROC by_ordinal = GetProcAddress(dll, MAKEINTRESOURCEA(ordinal));
    FARPROC by_name = GetProcAddress(dll, m[2].str().c_str());
    if (by_ordinal == nullptr || by_ordinal != by_name) {
      std::fprintf(stderr, "@%u %s: by ordinal %p, by name %p\n", ordinal, m[2].str().c_str(),
                   reinterpret_cast<void*>(by_ordinal), reinterpret_cast<void*>(by_name));
      ++failures;
    }
  }
  if (rows == 0) {
    std::fprintf(stderr, "no rows read from %s\n", argv[1]);
    return 1;
  }

  // c_get_driver_version (104), c_get_timeout (59), zem_result_meaning (2001).
  auto version = export_at<uint32_t (*)(uint32_t*, uint32_t*)>(dll, 104);
  auto timeout = export_at<uint32_t (*)()>(dll, 59);
  auto meaning = export_at<const char* (*)(uint32_t)>(dll, 2001);
  uint32_t major = 0, minor = 0;
  if (version == nullptr || version(&major, &minor) != 0 || major != 16 || minor != 85) {
    std::fprintf(stderr, "c_get_driver_version by ordinal: %u.%u\n", major, minor);
    ++failures;
  }
  if (timeout == nullptr || timeout() != 1000) {
    std::fprintf(stderr, "c_get_timeout by ordinal is not the default 1000 ms\n");
    ++failures;
  }
  if (meaning == nullptr || meaning(0) == nullptr || std::strlen(meaning(0)) == 0) {
    std::fprintf(stderr, "zem_result_meaning by ordinal gave no text\n");
    ++failures;
  }
  std::printf("%d exports resolved by ordinal, %d failures\n", rows, failures);
  FreeLibrary(dll);
  return failures == 0 ? 0 : 1;
}
