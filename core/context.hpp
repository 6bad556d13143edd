// SPDX-License-Identifier: Apache-2.0
// Driver contexts: further driver states beside the process default, so that one
// host process drives several readers. Each context is a whole Driver (settings,
// port and port lock, sequence values, queues, family state, trace hook, notifier);
// two contexts share nothing mutable. A thread binds itself to one context at a time
// and every export it calls then works on that context (default_driver()); a thread
// that never binds works on the process default.
//
// A context is named by an identifier that is never given out twice, so a host that
// passes an identifier after destroying it gets kNoContext instead of reaching freed
// memory. 0 names the process default.
#pragma once

#include <cstdint>

#include "core/driver.hpp"

namespace zem {

using ContextId = uintptr_t;

// A context bound by a thread cannot be destroyed, and a thread inside a callback of
// an export cannot change its binding.
inline constexpr uint32_t kContextInUse = 256;
// The identifier names no live context (never created, or destroyed).
inline constexpr uint32_t kNoContext = 257;

// A new context with load-time defaults on the platform; 0 when out of memory.
ContextId context_create(platform::Platform& platform);
// Closes the context's port if one is open (as c_terminate does) and frees it. kOk,
// kContextInUse while any thread has it bound (nothing changes), kNoContext.
uint32_t context_destroy(ContextId id);
// Binds the calling thread to the context, 0: back to the process default. kOk, or
// kNoContext with the binding unchanged; kContextInUse from inside a trace hook or
// notifier, whose export goes on working on the context it began with. A thread that
// ends releases its binding.
uint32_t context_use(ContextId id);
// The calling thread's context; 0 for the process default.
ContextId context_current();
// The driver state of the calling thread's context, nullptr for the process default.
Driver* bound_context_driver();
// How many contexts are alive (for tests: nothing leaks).
size_t context_count();

// Marks the calling thread as inside a host callback (trace hook, notifier) for its
// lifetime, so that the callback cannot unbind the context from under its export.
class HostCallbackScope {
 public:
  HostCallbackScope();
  ~HostCallbackScope();
  HostCallbackScope(const HostCallbackScope&) = delete;
  HostCallbackScope& operator=(const HostCallbackScope&) = delete;
};

}  // namespace zem
