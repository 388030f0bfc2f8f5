/*
 * Replaces the global operator new and delete with malloc and free, and counts allocations made on
 * one thread. Assigning true to `counting` stores that thread's marker address in `g_owner`. Each
 * allocation then asks `CountsHere` and adds to `calls` only on a match.
 */
#include "counting_new.h"

#include <cstdlib>
#include <new>

namespace ks::newcount {
namespace {

// The counting thread, known by the address of its own copy of a marker.
thread_local char t_marker;
// Address of the counting thread's `t_marker`, or null while counting is off.
std::atomic<const void*> g_owner{nullptr};

}  // namespace

Switch& Switch::operator=(bool on) {
  g_owner.store(on ? &t_marker : nullptr);
  return *this;
}

bool Switch::CountsHere() const {
  const void* owner = g_owner.load(std::memory_order_relaxed);
  // Each thread has its own `t_marker`, so an address match identifies the thread that switched
  // counting on.
  return owner != nullptr && owner == &t_marker;
}

Switch counting;
std::atomic<long> calls{0};

}  // namespace ks::newcount

namespace {

void* Allocate(std::size_t n) {
  if (ks::newcount::counting.CountsHere()) ks::newcount::calls.fetch_add(1, std::memory_order_relaxed);
  // A zero-byte request asks for one byte, because malloc(0) may return null, which would throw
  // here.
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
// The nothrow forms catch that bad_alloc and return null instead.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
