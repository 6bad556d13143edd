// SPDX-License-Identifier: Apache-2.0
// What every exported wrapper (generated from exports/exports.txt) uses: the calling thread's driver state, and a guard that
// holds that state's port lock for the whole call (two threads that share a driver
// state take turns, call by call, instead of mixing their requests and replies on the
// line) and keeps exceptions (allocation failure) from crossing the C boundary.
#pragma once

#include <exception>
#include <mutex>
#include <type_traits>

#include "core/driver.hpp"
#include "core/results.hpp"
#include "zemdrv.h"

namespace zem {

// Runs f with the calling thread's port lock held and returns its result; on_error
// when it throws. The lock is re-entrant: a trace hook or notifier may call exports.
template <class R, class F>
R guarded(R on_error, F&& f) noexcept {
  try {
    std::lock_guard<std::recursive_mutex> hold(default_driver().port_lock);
    return f();
  } catch (...) {
    return on_error;
  }
}

// The same for exports with no result.
template <class F>
void guarded_void(F&& f) noexcept {
  try {
    std::lock_guard<std::recursive_mutex> hold(default_driver().port_lock);
    f();
  } catch (...) {
  }
}

// For the exports that choose the driver state itself (the context exports): no lock.
template <class R, class F>
R guarded_unlocked(R on_error, F&& f) noexcept {
  try {
    return f();
  } catch (...) {
    return on_error;
  }
}

// The same for exports with no result that choose the driver state themselves.
template <class F>
void guarded_void_unlocked(F&& f) noexcept {
  try {
    f();
  } catch (...) {
  }
}

}  // namespace zem
