// The banner's pseudo-random picks.
#pragma once

#include <cstdint>

namespace rivavez::web {

// A linear congruential generator that is never seeded: the picks are the same at every start.
// Each draw advances the 32-bit state (state * 134775813 + 1, modulo 2^32) and yields the upper
// 32 bits of state * bound, a number from 0 to bound - 1 (0 for bound 0).
class BannerRandom {
public:
    std::int32_t draw(std::uint32_t bound)
    {
        state_ = state_ * 134775813u + 1u;
        return static_cast<std::int32_t>((static_cast<std::uint64_t>(state_) * bound) >> 32);
    }

    std::uint32_t state() const { return state_; }

private:
    std::uint32_t state_ = 0;
};

} // namespace rivavez::web
