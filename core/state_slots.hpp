// SPDX-License-Identifier: Apache-2.0
// Typed state slots: one object of each type T, default-built on first use and gone
// with its owner. The driver state keeps every family's process-wide values in them
// (driver.state<ZemkState>()), so that each family declares its own state beside its
// commands and core knows none of them; the virtual reader keeps each family's
// reader-side state the same way.
//
// Creating and finding a slot is safe from several threads; what a slot holds is
// guarded as the family's commands guard it (the port lock of the export).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>

namespace zem {

class StateSlots {
 public:
  // The object of type T, default-built on first use. It stays at its address until
  // clear() or the slots' end.
  template <class T>
  T& get() {
    std::lock_guard<std::mutex> hold(lock_);
    std::shared_ptr<void>& slot = slots_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

  // Forgets every object; the next get() builds a fresh one.
  void clear() {
    std::lock_guard<std::mutex> hold(lock_);
    slots_.clear();
  }

 private:
  std::mutex lock_;
  std::map<std::type_index, std::shared_ptr<void>> slots_;
};

}  // namespace zem
