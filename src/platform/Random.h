#pragma once
#include <cstdint>

namespace pf {

// The one pseudo-random generator of the game (xoshiro128**). Whole numbers are drawn with
// our own mapping rather than std::uniform_int_distribution, whose results differ between
// standard libraries: the same seed gives the same sequence on every machine.
class Random {
public:
    explicit Random(uint64_t seed = 1) { setSeed(seed); }

    // Restarts the sequence; equal seeds give equal sequences.
    void setSeed(uint64_t seed);

    // 32 uniformly distributed bits.
    uint32_t next();

    // A whole number from lo to hi, both included; lo when hi < lo.
    int range(int lo, int hi);

    // A whole number from 1 to n (Lua's math.random(n)); 1 when n < 1.
    int upTo(int n) { return range(1, n); }

    // A real number in [0, 1).
    double unit();

private:
    uint32_t m_s[4];
};

// The process-wide generator that game code draws from (seeded by --seed or by tests).
Random& random();

}  // namespace pf
