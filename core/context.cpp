// SPDX-License-Identifier: Apache-2.0
#include "core/context.hpp"

#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "core/link.hpp"
#include "core/results.hpp"
#include "core/settings.hpp"

namespace zem {
namespace {

struct Entry {
  std::unique_ptr<Driver> driver;
  uint32_t bindings = 0;  // threads bound to it now
};

// The table of live contexts. It outlives every thread's binding (threads may end
// after static destruction has begun), so it is never destroyed.
struct Registry {
  std::mutex mutex;
  std::unordered_map<ContextId, Entry> live;
  ContextId last_id = 0;
};

Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

// The calling thread's binding; its end releases it.
struct Binding {
  ContextId id = 0;
  Driver* driver = nullptr;
  ~Binding() {
    if (id == 0) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.mutex);
    if (auto it = r.live.find(id); it != r.live.end() && it->second.bindings > 0) --it->second.bindings;
  }
};

thread_local Binding t_binding;
thread_local uint32_t t_callback_depth = 0;

}  // namespace

ContextId context_create(platform::Platform& platform) {
  try {
    auto driver = std::make_unique<Driver>(platform);
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.mutex);
    const ContextId id = ++r.last_id;
    r.live.emplace(id, Entry{std::move(driver), 0});
    return id;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

uint32_t context_destroy(ContextId id) {
  std::unique_ptr<Driver> driver;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.mutex);
    auto it = id == 0 ? r.live.end() : r.live.find(id);
    if (it == r.live.end()) return kNoContext;
    if (it->second.bindings > 0) return kContextInUse;
    driver = std::move(it->second.driver);
    r.live.erase(it);
  }
  // No thread can reach it any more: close its port outside the table's lock (the
  // close drops DTR and pauses 100 ms).
  const int32_t h = driver->settings.handle;
  if (h != kNoHandle && h != 0) close_interface(*driver, h);
  return kOk;
}

uint32_t context_use(ContextId id) {
  if (t_callback_depth > 0) return kContextInUse;
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.mutex);
  Driver* driver = nullptr;
  if (id != 0) {
    auto it = r.live.find(id);
    if (it == r.live.end()) return kNoContext;
    ++it->second.bindings;
    driver = it->second.driver.get();
  }
  if (t_binding.id != 0) {
    // A bound context cannot have been destroyed.
    if (auto old = r.live.find(t_binding.id); old != r.live.end()) --old->second.bindings;
  }
  t_binding.id = id;
  t_binding.driver = driver;
  return kOk;
}

ContextId context_current() { return t_binding.id; }

Driver* bound_context_driver() { return t_binding.driver; }

size_t context_count() {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.mutex);
  return r.live.size();
}

HostCallbackScope::HostCallbackScope() { ++t_callback_depth; }
HostCallbackScope::~HostCallbackScope() { --t_callback_depth; }

}  // namespace zem
