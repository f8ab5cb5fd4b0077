#include "platform/Random.h"

namespace pf {

namespace {
uint64_t splitmix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
uint32_t rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
}  // namespace

void Random::setSeed(uint64_t seed) {
    uint64_t x = seed;
    uint64_t a = splitmix64(x), b = splitmix64(x);
    m_s[0] = uint32_t(a);
    m_s[1] = uint32_t(a >> 32);
    m_s[2] = uint32_t(b);
    m_s[3] = uint32_t(b >> 32);
    if ((m_s[0] | m_s[1] | m_s[2] | m_s[3]) == 0) m_s[0] = 1;
}

uint32_t Random::next() {
    const uint32_t result = rotl(m_s[1] * 5, 7) * 9;
    const uint32_t t = m_s[1] << 9;
    m_s[2] ^= m_s[0];
    m_s[3] ^= m_s[1];
    m_s[1] ^= m_s[2];
    m_s[0] ^= m_s[3];
    m_s[2] ^= t;
    m_s[3] = rotl(m_s[3], 11);
    return result;
}

int Random::range(int lo, int hi) {
    if (hi <= lo) return lo;
    const uint64_t span = uint64_t(int64_t(hi) - int64_t(lo)) + 1;
    // Multiply-shift keeps the mapping exact and portable; the bias for spans this small
    // (board sizes, kinds, delays) is far below anything a player could notice.
    return int(int64_t(lo) + int64_t((uint64_t(next()) * span) >> 32));
}

double Random::unit() { return double(next()) / 4294967296.0; }

Random& random() {
    static Random r(1);
    return r;
}

}  // namespace pf
