// What every exported wrapper uses: the calling thread's driver state, and a guard that
// keeps exceptions (allocation failure) from crossing the C boundary.
#pragma once

#include <exception>
#include <type_traits>

#include "core/driver.hpp"
#include "core/results.hpp"
#include "zemdrv.h"

namespace zem {

// Runs f and returns its result; on_error when it throws.
template <class R, class F>
R guarded(R on_error, F&& f) noexcept {
  try {
    return f();
  } catch (...) {
    return on_error;
  }
}

// The same for exports with no result.
template <class F>
void guarded_void(F&& f) noexcept {
  try {
    f();
  } catch (...) {
  }
}

}  // namespace zem
