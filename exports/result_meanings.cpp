// SPDX-License-Identifier: Apache-2.0
// What a result code means for one export (zem_result_meaning_of): the meanings that
// the description of the exports states for it (exports/exports.txt, generated into
// result_meanings.inc), a neutral text for another code from 1 to 62 (a status byte that
// means what the reader or transponder makes of it), else the general meaning.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "core/results.hpp"

namespace zem::exports {

namespace {

struct Meaning {
  const char* export_name;
  uint32_t low, high;
  bool empty;
  const char* text;
};

constexpr Meaning kMeanings[] = {
#define ZEM_RESULT_MEANING(export_name, low, high, empty, text) {export_name, low, high, empty, text},
#include "result_meanings.inc"
#undef ZEM_RESULT_MEANING
};

constexpr const char* kStatus[] = {
#define ZEM_RESULT_STATUS(code, text) text,
#include "result_meanings.inc"
#undef ZEM_RESULT_STATUS
};
static_assert(std::size(kStatus) == 62, "a neutral text for every code from 1 to 62");

bool before(const Meaning& m, const char* name) { return std::strcmp(m.export_name, name) < 0; }

// Every export's name: an export that states none of its codes has neutral texts for
// 1..62 too, an unknown name the general meanings.
constexpr const char* kNames[] = {
#define ZEM_EXPORT(ordinal, export_name) #export_name,
#include "export_table.inc"
#undef ZEM_EXPORT
};

bool is_export(const char* name) {
  return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return std::strcmp(n, name) == 0; });
}

}  // namespace

const char* result_meaning_of(const char* export_name, uint32_t result) {
  if (export_name == nullptr) return result_meaning(result);
  // The rows of one export are together (sorted by name), in the description's order.
  const Meaning* row = std::lower_bound(std::begin(kMeanings), std::end(kMeanings), export_name, before);
  for (; row != std::end(kMeanings) && std::strcmp(row->export_name, export_name) == 0; ++row)
    if (result >= row->low && result <= row->high) return row->text;
  if (result >= 1 && result < kFailure && is_export(export_name)) return kStatus[result - 1];
  return result_meaning(result);
}

}  // namespace zem::exports
