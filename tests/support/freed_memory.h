#pragma once

// For a test program of its own: replaces the program's operator new and
// delete so that every block given back while watching is searched for a
// marker before it is freed. Include it in one file of the program only.

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string_view>

namespace vantor::testing::freed_memory {

inline std::atomic<bool> watching{false};
inline std::atomic<int> holding{0};  // blocks freed while watching that held the marker
inline std::string_view marker;

// From now on, counts the freed blocks that still hold `text`.
inline void watch(std::string_view text) {
    marker = text;
    holding = 0;
    watching = true;
}
// Stops counting: the blocks counted since `watch`.
inline int stop() {
    watching = false;
    return holding.load();
}

inline void inspect(void* block) noexcept {
    if (block == nullptr || !watching.load()) return;
    const std::string_view bytes(static_cast<const char*>(block), ::malloc_usable_size(block));
    if (bytes.find(marker) != std::string_view::npos) holding.fetch_add(1);
}

}  // namespace vantor::testing::freed_memory

// The replaced pair allocates with malloc and releases with free. GCC still
// pairs the free with the built-in operator new once it inlines these into a
// delete expression, and warns wrongly at -O2.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    vantor::testing::freed_memory::inspect(block);
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    vantor::testing::freed_memory::inspect(block);
    std::free(block);
}
#pragma GCC diagnostic pop
