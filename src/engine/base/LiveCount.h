#pragma once

#include <atomic>
#include <cstddef>

namespace Engine {

// A member that counts the live instances of its owner (constructed, not yet destroyed), so
// tests can show that repeated work frees what it makes. Any thread.
template <class Owner>
class LiveCount {
public:
    LiveCount() noexcept { counter().fetch_add(1, std::memory_order_relaxed); }
    LiveCount(const LiveCount&) noexcept : LiveCount() {}
    LiveCount& operator=(const LiveCount&) noexcept { return *this; }
    ~LiveCount() { counter().fetch_sub(1, std::memory_order_relaxed); }

    static std::size_t value() noexcept { return counter().load(std::memory_order_relaxed); }

private:
    static std::atomic<std::size_t>& counter() noexcept {
        static std::atomic<std::size_t> count{0};
        return count;
    }
};

}  // namespace Engine
