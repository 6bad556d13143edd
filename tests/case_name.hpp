// SPDX-License-Identifier: Apache-2.0
// A test name from a table case's `name` field: letters and digits kept, every other
// character '_' (for INSTANTIATE_TEST_SUITE_P).
#pragma once

#include <cctype>
#include <string>

namespace zem::testing_names {

struct CaseName {
  template <class Info>
  std::string operator()(const Info& info) const {
    std::string name;
    for (char ch : std::string(info.param.name)) {
      name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
  }
};
inline constexpr CaseName case_name;

}  // namespace zem::testing_names
