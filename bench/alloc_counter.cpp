// SPDX-License-Identifier: Apache-2.0
// Replaces the global allocation functions of the benchmark binary to count heap
// allocations.
#include <cstdlib>
#include <new>

#include "bench/support.hpp"

namespace {
// Constant-initialized, so allocations made by static constructors before main are counted too.
// Relaxed ordering is enough: the counter is a plain tally and publishes no other data between
// threads.
std::atomic<uint64_t> g_allocations{0};

void* allocate(std::size_t n) {
  // Counted before the attempt, so a request that ends in bad_alloc is in the total as well.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like exhaustion here, so an empty request asks for
  // one byte.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

void* allocate_aligned(std::size_t n, std::align_val_t a) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  std::size_t align = static_cast<std::size_t>(a);
  // aligned_alloc is given a multiple of the alignment: 20 bytes at 16 become 35 / 16 * 16 = 32.
  // Zero bytes round to 0, and the next line then asks for one whole alignment unit.
  std::size_t size = (n + align - 1) / align * align;
  if (void* p = std::aligned_alloc(align, size == 0 ? align : size)) return p;
  throw std::bad_alloc();
}
}  // namespace

uint64_t zem::bench::allocations() { return g_allocations.load(std::memory_order_relaxed); }

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
// An exception leaving a noexcept function would terminate the program, so bad_alloc becomes null
// here.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
// free accepts blocks from both malloc and aligned_alloc, so every delete form can ignore size and
// alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
