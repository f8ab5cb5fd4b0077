// The software renderer's prepared copies: a scaled, tinted or turned picture, or a shape, made
// once as it appears on screen, kept within a budget while frames draw it, and blended into the
// output in its pieces that show.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Blend.h"
#include "platform/Renderer.h"
#include "platform/RendererShared.h"

namespace pf {

using detail::area;
using detail::hashBytes;
using detail::kPictureFormat;
using detail::mixWord;
using detail::nextSerial;

namespace {
// Prepared copies of one frame hold at most this much; past it quads are drawn as they are.
constexpr long kPreparedBudgetBytes = 6L << 20;

uint32_t packColor(SDL_Color c) {
    return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24;
}

// Copies are cut into pieces of whole tiles of this side, in pixels.
constexpr int kPieceSide = 32;
// A picture's alpha byte (the fourth) read within a whole pixel.
constexpr Uint32 kAlphaBits = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 0xFF000000u : 0x000000FFu;

// The pieces of a w x h copy holding any pixel that is not clear, as rectangles of whole tiles:
// SDL blends every pixel of what it is given, so a ring, a word or a turned sprite blended as
// its whole rectangle costs as much in its clear pixels as in those that show. Empty when the
// pieces would spare too little to be worth their own blits.
void showingPieces(const Uint8* px, int pitch, int w, int h, std::vector<SDL_Rect>& out) {
    out.clear();
    const int tilesX = (w + kPieceSide - 1) / kPieceSide;
    thread_local std::vector<char> shows;
    thread_local std::vector<size_t> open, next;  // pieces reaching down to the band above, this band
    open.clear();
    long showing = 0;
    for (int y0 = 0; y0 < h; y0 += kPieceSide) {
        const int bh = std::min(kPieceSide, h - y0);
        shows.assign(size_t(tilesX), 0);
        int left = tilesX;
        for (int y = y0; y < y0 + bh && left > 0; ++y) {
            const auto* row = reinterpret_cast<const Uint32*>(px + y * pitch);
            for (int t = 0; t < tilesX; ++t) {
                if (shows[size_t(t)]) continue;
                Uint32 any = 0;
                for (int x = t * kPieceSide, x1 = std::min(w, x + kPieceSide); x < x1; ++x) any |= row[x];
                if (any & kAlphaBits) {
                    shows[size_t(t)] = 1;
                    --left;
                }
            }
        }
        next.clear();
        for (int t = 0; t < tilesX;) {
            if (!shows[size_t(t)]) {
                ++t;
                continue;
            }
            int e = t;
            while (e < tilesX && shows[size_t(e)]) ++e;
            const SDL_Rect r{t * kPieceSide, y0, std::min(w, e * kPieceSide) - t * kPieceSide, bh};
            showing += long(r.w) * bh;
            t = e;
            // The same columns as a piece of the band above: that piece grows down.
            auto same = std::find_if(open.begin(), open.end(), [&](size_t i) { return out[i].x == r.x && out[i].w == r.w; });
            if (same != open.end()) {
                out[*same].h += bh;
                next.push_back(*same);
            } else {
                out.push_back(r);
                next.push_back(out.size() - 1);
            }
        }
        open.swap(next);
    }
    if (showing == 0) {
        out.assign(1, SDL_Rect{0, 0, 0, 0});  // nothing shows: drawn as nothing at all
        return;
    }
    if (showing * 8 > long(w) * h * 7) out.clear();
}
}  // namespace

// Each piece of a copy (all of it when it has none) as an unscaled quad at the copy's place.
// SDL turns each quad into a copy of the picture's rectangle at (u, v) x its size truncated to
// whole pixels: a quarter pixel inside the edge keeps the rounding from losing one.
void Renderer::placeCopy(const Prepared& copy, const CopyBox& box) {
    m_copyAt = SDL_Point{box.cx0, box.cy0};
    m_copyVerts.clear();
    m_copyIndices.clear();
    const SDL_Color full{255, 255, 255, 255};
    auto u = [&](int x) { return x == 0 ? 0.f : x == box.cw ? 1.f : (float(x) + 0.25f) / float(box.cw); };
    auto v = [&](int y) { return y == 0 ? 0.f : y == box.ch ? 1.f : (float(y) + 0.25f) / float(box.ch); };
    auto add = [&](const SDL_Rect& r) {
        if (r.w <= 0 || r.h <= 0) return;
        const int base = int(m_copyVerts.size());
        const float x0 = float(box.cx0 + r.x), y0 = float(box.cy0 + r.y);
        const float x1 = x0 + float(r.w), y1 = y0 + float(r.h);
        m_copyVerts.push_back(SDL_Vertex{{x0, y0}, full, {u(r.x), v(r.y)}});
        m_copyVerts.push_back(SDL_Vertex{{x1, y0}, full, {u(r.x + r.w), v(r.y)}});
        m_copyVerts.push_back(SDL_Vertex{{x1, y1}, full, {u(r.x + r.w), v(r.y + r.h)}});
        m_copyVerts.push_back(SDL_Vertex{{x0, y1}, full, {u(r.x), v(r.y + r.h)}});
        for (int k : {0, 1, 2, 0, 2, 3}) m_copyIndices.push_back(base + k);
    };
    if (copy.pieces.empty())
        add(SDL_Rect{0, 0, box.cw, box.ch});
    else
        for (const SDL_Rect& r : copy.pieces) add(r);
}

bool Renderer::PreparedKey::operator==(const PreparedKey& o) const {
    return tex == o.tex && serial == o.serial && texW == o.texW && texH == o.texH && tint == o.tint &&
           std::memcmp(uv, o.uv, sizeof uv) == 0 && std::memcmp(rel, o.rel, sizeof rel) == 0 &&
           std::memcmp(cut, o.cut, sizeof cut) == 0;
}

size_t Renderer::PreparedKeyHash::operator()(const PreparedKey& k) const {
    uint64_t h = mixWord(mixWord(uint64_t(reinterpret_cast<uintptr_t>(k.tex)), k.serial),
                         uint64_t(uint32_t(k.texW)) << 32 | uint32_t(k.texH));
    h = mixWord(h, k.tint);
    h = hashBytes(h, k.uv, sizeof k.uv);
    h = hashBytes(h, k.rel, sizeof k.rel);
    return size_t(hashBytes(h, k.cut, sizeof k.cut));
}

void Renderer::setPreparedCopies(bool on) {
    m_preparedOn = on && m_software;
    if (!m_preparedOn) dropPrepared(~uint64_t(0));
}

void Renderer::dropPrepared(uint64_t unusedSince) {
    std::erase_if(m_prepared, [&](const auto& kv) {
        if (kv.second.lastFrame >= unusedSince) return false;
        if (kv.second.texture) SDL_DestroyTexture(kv.second.texture);
        m_preparedBytes -= kv.second.bytes;
        return true;
    });
    std::erase_if(m_preparedShapes, [&](const auto& kv) {
        if (kv.second.copy.lastFrame >= unusedSince) return false;
        if (kv.second.copy.texture) SDL_DestroyTexture(kv.second.copy.texture);
        m_preparedBytes -= kv.second.copy.bytes;
        return true;
    });
}

// The whole-pixel box a copy of what lies within [minX, maxX] x [minY, maxY] is made for: its
// origin, the pixel at the bounds' top-left, and the piece of it inside the output. None when
// nothing shows or the bounds are absurd, nor for a piece over half the output: that is a
// backdrop or a full-screen overlay, painted again seldom, and its copy would cost memory for little.
bool Renderer::copyBoxFor(float minX, float maxX, float minY, float maxY, CopyBox& box) const {
    constexpr float kLargest = float(1 << 20);
    if (!(minX > -kLargest && maxX < kLargest && minY > -kLargest && maxY < kLargest)) return false;
    box.ox = int(std::floor(minX));
    box.oy = int(std::floor(minY));
    box.cx0 = std::max(box.ox, m_box.x);
    box.cy0 = std::max(box.oy, m_box.y);
    const int cx1 = std::min(int(std::ceil(maxX)), m_box.x + m_box.w), cy1 = std::min(int(std::ceil(maxY)), m_box.y + m_box.h);
    if (cx1 <= box.cx0 || cy1 <= box.cy0) return false;
    box.cw = cx1 - box.cx0;
    box.ch = cy1 - box.cy0;
    return long(box.cw) * long(box.ch) <= long(m_box.w) * long(m_box.h) / 2;
}

namespace {
// Fills every pixel of a copy at (x0, y0) whose centre one of the triangles (output pixels)
// covers: each row's centre line crosses two edges of a triangle (half-open in y, so a corner
// on the line is counted once), and the pixels whose centres lie between are covered.
void fillTriangles(const SDL_Vertex* verts, int n, Uint32 fill, int x0, int y0, int w, int h, Uint8* pixels,
                   int pitch) {
    const float fx = float(x0), fy = float(y0);
    for (int t = 0; t + 2 < n; t += 3) {
        const SDL_FPoint* v[3] = {&verts[t].position, &verts[t + 1].position, &verts[t + 2].position};
        const float ty0 = std::min({v[0]->y, v[1]->y, v[2]->y}) - fy, ty1 = std::max({v[0]->y, v[1]->y, v[2]->y}) - fy;
        const int r0 = std::max(0, int(std::ceil(ty0 - 0.5f))), r1 = std::min(h, int(std::ceil(ty1 - 0.5f)));
        for (int r = r0; r < r1; ++r) {
            const float yc = float(r) + 0.5f + fy;
            float xs[3];
            int k = 0;
            for (int e = 0; e < 3; ++e) {
                const SDL_FPoint &a = *v[e], &b = *v[(e + 1) % 3];
                if ((yc >= a.y && yc < b.y) || (yc >= b.y && yc < a.y))
                    xs[k++] = a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y) - fx;
            }
            if (k < 2) continue;
            const float xl = std::min(xs[0], xs[1]), xr = std::max(xs[0], xs[1]);
            const int c0 = std::max(0, int(std::ceil(xl - 0.5f))), c1 = std::min(w, int(std::ceil(xr - 0.5f)));
            auto* row = reinterpret_cast<Uint32*>(pixels + r * pitch);
            for (int x = c0; x < c1; ++x) row[x] = fill;
        }
    }
}
}  // namespace

// A new copy of w x h pixels, `fill` drawing into its locked pixels, then its pieces found and
// its bytes counted in the budget. False, with nothing kept, when it cannot be made or room
// cannot be found for it.
bool Renderer::makeCopy(int w, int h, const std::function<void(Uint8*, int)>& fill, Prepared& out) {
    const long bytes = long(w) * long(h) * 4;
    if (!makeRoomFor(bytes)) return false;
    SDL_Texture* made = SDL_CreateTexture(m_renderer, kPictureFormat, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!made) return false;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(made, nullptr, &pixels, &pitch) != 0) {
        SDL_DestroyTexture(made);
        return false;
    }
    fill(static_cast<Uint8*>(pixels), pitch);
    showingPieces(static_cast<const Uint8*>(pixels), pitch, w, h, out.pieces);
    SDL_UnlockTexture(made);
    SDL_SetTextureBlendMode(made, SDL_BLENDMODE_BLEND);
    out.texture = made;
    out.serial = nextSerial();
    out.bytes = bytes;
    m_preparedBytes += bytes;
    ++m_preparedMade;
    return true;
}

// A shape of one colour (its triangles in m_shapeVerts, output pixels) filled into a picture of
// the visible piece of its bounding rectangle: every pixel whose centre a triangle covers. SDL's
// software renderer blends each triangle through a temporary picture of its own, so a rounded
// shape of a few hundred triangles costs a few hundred of those.
bool Renderer::prepareShape(SDL_Color color, int n, SDL_Texture*& outTex, uint64_t& outSerial) {
    if (n < 3) return false;
    float minX = m_shapeVerts[0].position.x, maxX = minX, minY = m_shapeVerts[0].position.y, maxY = minY;
    for (int i = 1; i < n; ++i) {
        const SDL_FPoint p = m_shapeVerts[size_t(i)].position;
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    CopyBox box;
    if (!copyBoxFor(minX, maxX, minY, maxY, box)) return false;
    PreparedShape* shape = findShape(color, n, box);
    if (!shape) return false;
    shape->copy.lastFrame = m_frame;
    placeCopy(shape->copy, box);
    outTex = shape->copy.texture;
    outSerial = shape->copy.serial;
    return true;
}

// The copy of the shape in m_shapeVerts within `box`, made when no copy of it is kept: by a hash
// of its vertices relative to the box's top-left pixel, its colour and the box's piece shown,
// checked in full. Null when it cannot be made.
Renderer::PreparedShape* Renderer::findShape(SDL_Color color, int n, const CopyBox& box) {
    thread_local std::vector<float> rel;
    rel.resize(size_t(n) * 2);
    for (int i = 0; i < n; ++i) {
        rel[size_t(2 * i)] = m_shapeVerts[size_t(i)].position.x - float(box.ox);
        rel[size_t(2 * i + 1)] = m_shapeVerts[size_t(i)].position.y - float(box.oy);
    }
    const int cut[4] = {box.cx0 - box.ox, box.cy0 - box.oy, box.cw, box.ch};
    const uint32_t packed = packColor(color);
    uint64_t h = hashBytes(mixWord(packed, uint64_t(n)), cut, sizeof cut);
    h = hashBytes(h, rel.data(), rel.size() * sizeof(float));
    auto found = m_preparedShapes.find(h);
    if (found != m_preparedShapes.end() &&
        (found->second.color != packed || std::memcmp(found->second.cut, cut, sizeof cut) != 0 ||
         found->second.rel != rel)) {
        // Another shape with the same hash: it keeps its copy while this frame draws from it.
        if (found->second.copy.lastFrame == m_frame) return nullptr;
        if (found->second.copy.texture) SDL_DestroyTexture(found->second.copy.texture);
        m_preparedBytes -= found->second.copy.bytes;
        m_preparedShapes.erase(found);
        found = m_preparedShapes.end();
    }
    if (found != m_preparedShapes.end()) return &found->second;
    PreparedShape ps;
    // Blue, green, red, alpha in memory, as the pictures.
    const Uint32 fill = Uint32(color.b) | Uint32(color.g) << 8 | Uint32(color.r) << 16 | Uint32(color.a) << 24;
    const bool made = makeCopy(box.cw, box.ch, [&](Uint8* pixels, int pitch) {
        for (int y = 0; y < box.ch; ++y) std::memset(pixels + y * pitch, 0, size_t(box.cw) * 4);
        fillTriangles(m_shapeVerts.data(), n, fill, box.cx0, box.cy0, box.cw, box.ch, pixels, pitch);
    }, ps.copy);
    if (!made) return nullptr;
    ps.rel = rel;
    ps.color = packed;
    std::memcpy(ps.cut, cut, sizeof cut);
    return &m_preparedShapes.emplace(h, std::move(ps)).first->second;
}

bool Renderer::makeRoomFor(long bytes) {
    if (bytes > kPreparedBudgetBytes) return false;
    while (m_preparedBytes + bytes > kPreparedBudgetBytes) {
        // The copy drawn longest ago, picture or shape, never one this frame draws from: the
        // last frame's copies of a pulsing page are all still held when its next sizes come.
        auto oldest = m_prepared.end();
        for (auto it = m_prepared.begin(); it != m_prepared.end(); ++it)
            if (it->second.lastFrame < m_frame &&
                (oldest == m_prepared.end() || it->second.lastFrame < oldest->second.lastFrame))
                oldest = it;
        auto oldestShape = m_preparedShapes.end();
        for (auto it = m_preparedShapes.begin(); it != m_preparedShapes.end(); ++it)
            if (it->second.copy.lastFrame < m_frame &&
                (oldestShape == m_preparedShapes.end() ||
                 it->second.copy.lastFrame < oldestShape->second.copy.lastFrame))
                oldestShape = it;
        const bool quad = oldest != m_prepared.end();
        const bool shape = oldestShape != m_preparedShapes.end() &&
                           (!quad || oldestShape->second.copy.lastFrame < oldest->second.lastFrame);
        if (!quad && !shape) return false;
        Prepared& victim = shape ? oldestShape->second.copy : oldest->second;
        if (victim.texture) SDL_DestroyTexture(victim.texture);
        m_preparedBytes -= victim.bytes;
        if (shape)
            m_preparedShapes.erase(oldestShape);
        else
            m_prepared.erase(oldest);
    }
    return true;
}

namespace {
// How a parallelogram quad maps the picture onto output pixels: its corner and edges (output
// pixels) and the picture's rectangle under it (picture pixels).
struct QuadMap {
    SDL_FPoint p0;
    float e1x, e1y, e2x, e2y;  // from the first corner to the second and to the fourth
    float u0, v0, du, dv;
    int tw, th;
    bool straight;  // edges along the axes, not mirrored
};

// Tints bytes (blue, green, red, alpha) as SDL's modulation does it, each channel looked up: four
// divisions a pixel cost more than all the rest of a turned copy.
struct Tinter {
    Uint8 lut[4][256];
    Uint16 mod[4];
    bool white;
    explicit Tinter(SDL_Color tint) : mod{tint.b, tint.g, tint.r, tint.a} {
        white = (tint.r & tint.g & tint.b & tint.a) == 255;
        for (int c = 0; c < 4; ++c)
            for (unsigned v = 0; v < 256; ++v) lut[c][v] = Uint8(v * mod[c] / 255);
    }
    // n pixels tinted in place, the same bytes as the tables, four at a time: for any bytes v
    // and m, v * m / 255 rounded down is (x + 1 + (x >> 8)) >> 8 with x = v * m.
    void row(Uint32* px, int n) const {
        if (white) return;
        int i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
        const __m128i m = _mm_set_epi16(short(mod[3]), short(mod[2]), short(mod[1]), short(mod[0]), short(mod[3]),
                                        short(mod[2]), short(mod[1]), short(mod[0]));
        auto scale = [&](__m128i v16) {
            const __m128i x = _mm_mullo_epi16(v16, m);
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
        };
        for (; i + 4 <= n; i += 4) {
            auto* at = reinterpret_cast<__m128i*>(px + i);
            const __m128i v = _mm_loadu_si128(at);
            _mm_storeu_si128(at, _mm_packus_epi16(scale(_mm_unpacklo_epi8(v, zero)), scale(_mm_unpackhi_epi8(v, zero))));
        }
#endif
        for (; i < n; ++i) (*this)(reinterpret_cast<const Uint8*>(px + i), reinterpret_cast<Uint8*>(px + i));
    }
    void operator()(const Uint8* p, Uint8* o) const {
        o[0] = lut[0][p[0]];
        o[1] = lut[1][p[1]];
        o[2] = lut[2][p[2]];
        o[3] = lut[3][p[3]];
    }
};

// A straight quad covers every pixel of its rectangle: one picture column per output column and
// one row per output row, found once. Untinted, the columns go in runs of neighbours (a picture
// drawn a little larger or smaller repeats or skips one now and then) and a row that takes the
// same picture row as the one above is that row again.
void sampleStraight(const QuadMap& m, const Uint8* src, int srcPitch, const Tinter* tint, int x0, int y0, int w,
                    int h, Uint8* dst, int dstPitch) {
    thread_local std::vector<int> cols;
    struct Run {
        int at, from, n;  // output column, picture byte offset, pixels
    };
    thread_local std::vector<Run> runs;
    cols.resize(size_t(w));
    runs.clear();
    for (int x = 0; x < w; ++x) {
        const float s = (float(x0 + x) + 0.5f - m.p0.x) / m.e1x;
        cols[size_t(x)] = std::clamp(int(m.u0 + s * m.du), 0, m.tw - 1) * 4;
        if (!runs.empty() && cols[size_t(x)] == runs.back().from + runs.back().n * 4)
            ++runs.back().n;
        else
            runs.push_back(Run{x, cols[size_t(x)], 1});
    }
    int lastRow = -1;
    for (int y = 0; y < h; ++y) {
        const float t = (float(y0 + y) + 0.5f - m.p0.y) / m.e2y;
        const int at = std::clamp(int(m.v0 + t * m.dv), 0, m.th - 1);
        const Uint8* from = src + at * srcPitch;
        Uint8* row = dst + y * dstPitch;
        if (at == lastRow) {
            std::memcpy(row, row - dstPitch, size_t(w) * 4);
        } else if (!tint) {
            for (const Run& r : runs) std::memcpy(row + r.at * 4, from + r.from, size_t(r.n) * 4);
        } else {
            for (int x = 0; x < w; ++x) std::memcpy(row + x * 4, from + cols[size_t(x)], 4);
            tint->row(reinterpret_cast<Uint32*>(row), w);
        }
        lastRow = at;
    }
}

struct Run {
    int from, to;
};

// The first x in [0, w] from which `holds` is true on, for a test that is false and then true
// along [0, w), starting the search at a guess.
template <typename Test>
int firstHolding(int w, double guess, const Test& holds) {
    if (w <= 0 || holds(0)) return 0;
    if (!holds(w - 1)) return w;
    int x = std::isfinite(guess) ? int(std::clamp(std::ceil(guess), 1.0, double(w - 1))) : 1;
    while (x > 1 && holds(x - 1)) --x;
    while (!holds(x)) ++x;
    return x;
}

// The x in [0, w) where v(x), a sum that moves from v0 by dv a step (either way, or not at all),
// lies in [0, 1).
template <typename Sum>
Run insideRun(int w, float v0, float dv, const Sum& v) {
    const double lo = -double(v0) / double(dv), hi = (1 - double(v0)) / double(dv);
    if (dv >= 0)
        return {firstHolding(w, lo, [&](int x) { return v(x) >= 0; }), firstHolding(w, hi, [&](int x) { return v(x) >= 1; })};
    return {firstHolding(w, hi, [&](int x) { return v(x) < 1; }), firstHolding(w, lo, [&](int x) { return v(x) < 0; })};
}

// A turned or mirrored quad: each pixel's centre taken back through the inverse of its edges,
// clear outside them.
void sampleTurned(const QuadMap& m, const Uint8* src, int srcPitch, const Tinter& tint, int x0, int y0, int w, int h,
                  Uint8* dst, int dstPitch) {
    const float det = m.e1x * m.e2y - m.e1y * m.e2x;
    // (s, t) in [0, 1) across the quad's edges, stepping along a row by constant amounts.
    const float dsx = m.e2y / det, dtx = -m.e1y / det, dsy = -m.e2x / det, dty = m.e1x / det;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(dst + y * dstPitch);
        const float dy = float(y0 + y) + 0.5f - m.p0.y, dx0 = float(x0) + 0.5f - m.p0.x;
        const float sRow = dx0 * dsx + dy * dsy, tRow = dx0 * dtx + dy * dty;
        const auto s = [&](int x) { return sRow + float(x) * dsx; };
        const auto t = [&](int x) { return tRow + float(x) * dtx; };
        // s and t move one way along a row, so the pixels inside are one run: its ends found
        // by the very sums the pixels take, so that none is in or out otherwise.
        const Run sIn = insideRun(w, sRow, dsx, s), tIn = insideRun(w, tRow, dtx, t);
        const int a = std::max(sIn.from, tIn.from), b = std::max(a, std::min(sIn.to, tIn.to));
        std::memset(row, 0, size_t(a) * 4);
        std::memset(row + b, 0, size_t(w - b) * 4);
        for (int x = a; x < b; ++x) {
            const int ix = std::clamp(int(m.u0 + s(x) * m.du), 0, m.tw - 1);
            const int iy = std::clamp(int(m.v0 + t(x) * m.dv), 0, m.th - 1);
            std::memcpy(row + x, src + iy * srcPitch + ix * 4, 4);
        }
        tint.row(row + a, b - a);
    }
}

// Whether the quad `q` (output pixels) on the picture `drawn` can be drawn from a copy and is
// worth one, with how it maps the picture: a readable picture, one colour, a parallelogram with
// the picture's frame laid straight on it (what transforms make), not already copied pixel for
// pixel (SDL's fastest path).
bool copyable(SDL_Texture* drawn, const SDL_Vertex q[4], QuadMap& m) {
    Uint32 format = 0;
    int access = 0;
    m.tw = m.th = 0;
    if (!drawn || SDL_QueryTexture(drawn, &format, &access, &m.tw, &m.th) != 0 ||
        access != SDL_TEXTUREACCESS_STREAMING || format != kPictureFormat || m.tw <= 0 || m.th <= 0)
        return false;
    for (int i = 1; i < 4; ++i)
        if (packColor(q[i].color) != packColor(q[0].color)) return false;
    const SDL_FPoint p0 = q[0].position, p1 = q[1].position, p2 = q[2].position, p3 = q[3].position;
    const SDL_FPoint t0 = q[0].tex_coord, t2 = q[2].tex_coord;
    if (std::fabs(p0.x + p2.x - p1.x - p3.x) > 1e-3f || std::fabs(p0.y + p2.y - p1.y - p3.y) > 1e-3f ||
        q[1].tex_coord.x != t2.x || q[1].tex_coord.y != t0.y || q[3].tex_coord.x != t0.x ||
        q[3].tex_coord.y != t2.y)
        return false;
    m.p0 = p0;
    m.e1x = p1.x - p0.x;
    m.e1y = p1.y - p0.y;
    m.e2x = p3.x - p0.x;
    m.e2y = p3.y - p0.y;
    m.du = (t2.x - t0.x) * float(m.tw);
    m.dv = (t2.y - t0.y) * float(m.th);
    m.u0 = t0.x * float(m.tw);
    m.v0 = t0.y * float(m.th);
    m.straight = p1.y == p0.y && p3.x == p0.x && p2.x == p1.x && p2.y == p3.y && p1.x > p0.x && p3.y > p0.y;
    const bool white = packColor(q[0].color) == 0xFFFFFFFFu;
    return !(m.straight && white && std::fabs(m.e1x - m.du) < 1e-3f && std::fabs(m.e2y - m.dv) < 1e-3f);
}
}  // namespace

// The quad `q` (output pixels, corners in drawing order, one colour) sampled as SDL samples it,
// the nearest picture pixel to each covered pixel's centre, tinted as SDL tints, into a picture
// of the visible piece of its bounding rectangle, drawn unscaled and untinted.
bool Renderer::prepareQuad(SDL_Texture* drawn, uint64_t serial, const SDL_Vertex q[4], SDL_Texture*& outTex,
                           uint64_t& outSerial) {
    QuadMap m{};
    if (!copyable(drawn, q, m)) return false;
    const float minX = std::min({q[0].position.x, q[1].position.x, q[2].position.x, q[3].position.x});
    const float maxX = std::max({q[0].position.x, q[1].position.x, q[2].position.x, q[3].position.x});
    const float minY = std::min({q[0].position.y, q[1].position.y, q[2].position.y, q[3].position.y});
    const float maxY = std::max({q[0].position.y, q[1].position.y, q[2].position.y, q[3].position.y});
    CopyBox box;
    if (!copyBoxFor(minX, maxX, minY, maxY, box)) return false;
    PreparedKey key;
    std::memset(&key, 0, sizeof key);
    key.tex = drawn;
    key.serial = serial;
    key.texW = m.tw;
    key.texH = m.th;
    key.uv[0] = q[0].tex_coord.x;
    key.uv[1] = q[0].tex_coord.y;
    key.uv[2] = q[2].tex_coord.x;
    key.uv[3] = q[2].tex_coord.y;
    for (int i = 0; i < 4; ++i) {
        key.rel[2 * i] = q[i].position.x - float(box.ox);
        key.rel[2 * i + 1] = q[i].position.y - float(box.oy);
    }
    key.cut[0] = box.cx0 - box.ox;
    key.cut[1] = box.cy0 - box.oy;
    key.cut[2] = box.cw;
    key.cut[3] = box.ch;
    key.tint = packColor(q[0].color);
    auto found = m_prepared.find(key);
    if (found == m_prepared.end()) {
        if (std::fabs(m.e1x * m.e2y - m.e1y * m.e2x) < 1e-6f) return false;
        void* srcPixels = nullptr;
        int srcPitch = 0;
        if (SDL_LockTexture(drawn, nullptr, &srcPixels, &srcPitch) != 0) return false;
        const Tinter tint(q[0].color);
        const bool white = key.tint == 0xFFFFFFFFu;
        Prepared pr;
        const bool made = makeCopy(box.cw, box.ch, [&](Uint8* dst, int dstPitch) {
            const auto* src = static_cast<const Uint8*>(srcPixels);
            if (m.straight)
                sampleStraight(m, src, srcPitch, white ? nullptr : &tint, box.cx0, box.cy0, box.cw, box.ch, dst, dstPitch);
            else
                sampleTurned(m, src, srcPitch, tint, box.cx0, box.cy0, box.cw, box.ch, dst, dstPitch);
        }, pr);
        SDL_UnlockTexture(drawn);
        if (!made) return false;
        found = m_prepared.emplace(key, std::move(pr)).first;
    }
    found->second.lastFrame = m_frame;
    placeCopy(found->second, box);
    outTex = found->second.texture;
    outSerial = found->second.serial;
    return true;
}

// Each piece of a prepared copy blended straight into the output within `clip`, as SDL would
// blit it; false (nothing done) when the copy's pixels cannot be read.
bool Renderer::blendCopy(const Prim& p, const SDL_Rect& clip, SDL_Surface* out) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(p.tex, nullptr, &pixels, &pitch) != 0) return false;
    int tw = 0, th = 0;
    SDL_QueryTexture(p.tex, nullptr, nullptr, &tw, &th);
    // What SDL queued before must be in the pixels first.
    SDL_RenderFlush(m_renderer);
    const SDL_Rect copyRect{p.copyAt.x, p.copyAt.y, tw, th};
    for (uint32_t k = 0; k + 3 < p.vn; k += 4) {
        const SDL_Vertex* v = &m_rec.verts[p.v0 + k];
        const int x0 = int(v[0].position.x), y0 = int(v[0].position.y);
        const SDL_Rect piece{x0, y0, int(v[2].position.x) - x0, int(v[2].position.y) - y0};
        SDL_Rect r{}, in{};
        if (!SDL_IntersectRect(&piece, &clip, &r) || !SDL_IntersectRect(&r, &copyRect, &in)) continue;
        for (int y = in.y; y < in.y + in.h; ++y) {
            const auto* from = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(pixels) +
                                                               (y - p.copyAt.y) * pitch) + (in.x - p.copyAt.x);
            auto* to = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + y * out->pitch) + in.x;
            blendOver(from, to, in.w);
        }
        m_ownBlended += area(in);
    }
    SDL_UnlockTexture(p.tex);
    return true;
}

}  // namespace pf
