// SPDX-License-Identifier: Apache-2.0
// Driver contexts: several driver states in one process, one bound to each thread
// that asks for it (core/context.hpp). A context travels to the host as an opaque
// pointer that carries its identifier; the library never dereferences it. These
// exports choose the driver state themselves, so they run without a lock.
#include "core/context.hpp"
#include "zemdrv.h"

namespace zem::exports {
namespace {

zem_context* to_handle(ContextId id) { return reinterpret_cast<zem_context*>(id); }
ContextId to_id(zem_context* context) { return reinterpret_cast<ContextId>(context); }

}  // namespace

zem_context* context_create() { return to_handle(zem::context_create(platform::system_platform())); }

uint32_t context_destroy(zem_context* context) { return zem::context_destroy(to_id(context)); }

uint32_t context_use(zem_context* context) { return zem::context_use(to_id(context)); }

zem_context* context_current() { return to_handle(zem::context_current()); }

}  // namespace zem::exports
