// SPDX-License-Identifier: Apache-2.0
// Ordinal and name of every export, in the order of exports/exports.txt: the generated
// export_table.inc, compiled in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zem::test {

struct ExportRow {
  uint32_t ordinal;
  std::string name;
};

inline std::vector<ExportRow> export_rows() {
  return {
#define ZEM_EXPORT(ordinal, name) {ordinal, #name},
#include "export_table.inc"
#undef ZEM_EXPORT
  };
}

}  // namespace zem::test
