#include "platform/Renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>

#include "platform/Blend.h"
#include "platform/OutsidePicture.h"
#include "platform/PngRows.h"
#include "platform/RendererShared.h"
#include "platform/Storage.h"

namespace pf {

using detail::area;
using detail::hashBytes;
using detail::kPictureFormat;
using detail::mixWord;
using detail::nextSerial;

// The copies are made from the texture's own pixels (kPictureFormat, readable because the
// software renderer keeps a streaming texture in a surface of its own), so no second copy of
// every picture is kept; the @2x file is read only while a copy larger than the picture is made.
struct Texture::Scaled {
    bool hasHiRes = true;  // false once the @2x file turned out missing or not a true double
    struct Copy {
        SDL_Texture* texture = nullptr;  // null when it could not be made
        uint64_t lastFrame = 0;          // the renderer's frame that last drew from it
        long bytes = 0;
    };
    std::map<int, Copy> steps;  // by stepKey(x step, y step)
    Scaled() = default;
    Scaled(const Scaled&) = delete;
    Scaled& operator=(const Scaled&) = delete;
    ~Scaled() {
        for (auto& [key, c] : steps)
            if (c.texture) SDL_DestroyTexture(c.texture);
    }
    void drop(int key) {
        if (auto it = steps.find(key); it != steps.end()) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            steps.erase(it);
        }
    }
    // Drops the copies no frame has drawn from since `frame`.
    void dropUnusedSince(uint64_t frame) {
        std::erase_if(steps, [frame](const auto& kv) {
            if (kv.second.lastFrame >= frame) return false;
            if (kv.second.texture) SDL_DestroyTexture(kv.second.texture);
            return true;
        });
    }
};

// The region of a picture that shows (Renderer::cropOf) and what the frames last asked of it.
struct Texture::Crop {
    SDL_Texture* texture = nullptr;
    SDL_Rect region{};    // the picture pixels it holds
    uint64_t serial = 0;  // new with each crop made: two made at one address are told apart
    uint64_t made = 0, lastRead = 0;  // renderer frames
    SDL_Rect wanted{};    // the region the last quad drawn so asked for, in frame `wantedFrame`
    uint64_t wantedFrame = 0;
    bool moving = false;  // drawn from the whole picture until its placement holds for a frame
    bool failed = false;  // the file could not give its region: drawn whole from then on
    Crop() = default;
    Crop(const Crop&) = delete;
    Crop& operator=(const Crop&) = delete;
    ~Crop() { drop(); }
    void drop() {
        if (texture) SDL_DestroyTexture(texture);
        texture = nullptr;
    }
    long bytes() const { return texture ? long(region.w) * long(region.h) * 4 : 0; }
};

uint64_t detail::nextSerial() {
    static std::atomic<uint64_t> s_serials{0};
    return ++s_serials;
}

Texture::Texture() : serial(nextSerial()) {}

Texture::~Texture() {
    crop.reset();
    scaled.reset();
    if (sdl) SDL_DestroyTexture(sdl);
}

namespace {
Uint8 toByte(float v) { return Uint8(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); }

// Sizes of the smoothed copies go in quarter octaves: a copy is never more than 19% larger
// than what is drawn, so the nearest-pixel sampling that remains cannot alias visibly.
constexpr int kStepsPerOctave = 4;
constexpr int kMinStep = -6 * kStepsPerOctave, kMaxStep = 3 * kStepsPerOctave;
constexpr int kMaxScaledSide = 4096;
constexpr uint64_t kCopySweepFrames = 60;
constexpr uint64_t kUnreadFrames = 2 * kCopySweepFrames;
// A crop that no longer fits this soon after it was made is on a moving picture.
constexpr uint64_t kCropSettleFrames = 30;
// Copies the last frame did not draw from, kept for a return (a pulse, a page shown again). A
// pulse's sizes are small pictures; 2 MB kept the large sizes a dialog bounced in through (the
// offer over the menu at start-up held one of 1.6 MB beside the one it shows).
constexpr long kSpareCopyBytes = 512 * 1024;

int stepFor(float scale) {
    if (!(scale > 0)) return 0;
    return std::clamp(int(std::ceil(std::log2(scale) * kStepsPerOctave - 0.05f)), kMinStep, kMaxStep);
}
float stepScale(int step) { return std::exp2(float(step) / kStepsPerOctave); }
int stepKey(int sx, int sy) { return (sx - kMinStep) * 256 + (sy - kMinStep); }

struct Tap {
    int at;
    float weight;
};

// Source pixels and weights for each output pixel of one axis: the area under the output
// pixel when shrinking (a box filter), the two nearest pixels when growing (bilinear).
std::vector<std::vector<Tap>> tapsFor(int from, int to) {
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(to));
    const double ratio = double(from) / double(to);
    for (int i = 0; i < to; ++i) {
        auto& t = taps[size_t(i)];
        if (to < from) {
            const double a = i * ratio, b = (i + 1) * ratio;
            for (int k = int(std::floor(a)); k < int(std::ceil(b)) && k < from; ++k) {
                const double w = std::min(b, double(k + 1)) - std::max(a, double(k));
                if (w > 1e-9) t.push_back({k, float(w / ratio)});
            }
        } else {
            const double x = (i + 0.5) * ratio - 0.5;
            const int k = int(std::floor(x));
            const float f = float(x - k);
            t.push_back({std::clamp(k, 0, from - 1), 1 - f});
            t.push_back({std::clamp(k + 1, 0, from - 1), f});
        }
    }
    return taps;
}

// A 32-bit picture with alpha in its fourth byte resized into `out` (32-bit, alpha fourth, its
// first and third bytes swapped from the picture's when `swapRB`), filtered with premultiplied
// alpha so that transparent pixels do not darken the edges. A source row is filtered across when
// the first output row reaches it and dropped once the output has passed it: the work space is
// the few rows under one output row, not a float copy of the whole picture (four times its size,
// which made each copy of a large picture a peak of several times its own memory).
// `rowAt` gives the picture's rows, each asked for once and in order from the top (a file read
// row by row can be the picture); false when it failed to give one.
bool resampleInto(int srcW, int srcH, const std::function<const Uint8*(int)>& rowAt, SDL_Surface* out, bool swapRB) {
    const int w = out->w, h = out->h;
    const auto tx = tapsFor(srcW, w), ty = tapsFor(srcH, h);
    int nextRow = 0;
    bool failed = false;
    std::deque<std::vector<float>> rows;  // rows[i] is source row firstRow + i, filtered across
    int firstRow = 0;
    auto across = [&](int y, std::vector<float>& row) {
        row.assign(size_t(w) * 4, 0.f);
        const Uint8* in = nullptr;
        while (nextRow <= y && !failed) {
            in = rowAt(nextRow++);
            failed = in == nullptr;
        }
        if (failed) return;
        float* o = row.data();
        for (int x = 0; x < w; ++x, o += 4) {
            for (const Tap& t : tx[size_t(x)]) {
                const Uint8* p = in + t.at * 4;
                const float a = float(p[3]) * t.weight;
                o[0] += float(p[0]) * a;
                o[1] += float(p[1]) * a;
                o[2] += float(p[2]) * a;
                o[3] += a;
            }
        }
    };
    const int red = swapRB ? 2 : 0, blue = swapRB ? 0 : 2;
    SDL_LockSurface(out);
    for (int y = 0; y < h; ++y) {
        const auto& taps = ty[size_t(y)];
        Uint8* o = static_cast<Uint8*>(out->pixels) + y * out->pitch;
        if (taps.empty()) {
            std::memset(o, 0, size_t(w) * 4);
            continue;
        }
        // The taps of successive output rows never go back up the picture.
        while (!rows.empty() && firstRow < taps.front().at) {
            rows.pop_front();
            ++firstRow;
        }
        if (rows.empty()) firstRow = taps.front().at;
        while (firstRow + int(rows.size()) <= taps.back().at) {
            rows.emplace_back();
            across(firstRow + int(rows.size()) - 1, rows.back());
        }
        for (int x = 0; x < w; ++x, o += 4) {
            float acc[4] = {0, 0, 0, 0};
            for (const Tap& t : taps) {
                const float* p = &rows[size_t(t.at - firstRow)][size_t(x) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += p[c] * t.weight;
            }
            const float a = acc[3];
            auto colour = [a](float v) { return a > 0 ? Uint8(std::clamp(v / a, 0.f, 255.f) + 0.5f) : Uint8(0); };
            o[red] = colour(acc[0]);
            o[1] = colour(acc[1]);
            o[blue] = colour(acc[2]);
            o[3] = Uint8(std::clamp(a, 0.f, 255.f) + 0.5f);
        }
    }
    SDL_UnlockSurface(out);
    return !failed;
}

void resampleInto(SDL_Surface* src, SDL_Surface* out, bool swapRB) {
    SDL_LockSurface(src);
    resampleInto(src->w, src->h, [src](int y) { return static_cast<const Uint8*>(src->pixels) + y * src->pitch; },
                 out, swapRB);
    SDL_UnlockSurface(src);
}

Vec2 lerp(Vec2 a, Vec2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// The point of a quad at fractions (u, v) along its edges.
Vec2 onQuad(const Vec2 c[4], float u, float v) { return lerp(lerp(c[0], c[1], u), lerp(c[3], c[2], u), v); }

SDL_BlendMode probeMultiply(SDL_Renderer* r) {
    // dst * src colour, keeping the destination where the source is transparent.
    const SDL_BlendMode custom = SDL_ComposeCustomBlendMode(
        SDL_BLENDFACTOR_DST_COLOR, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
        SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
    // The software renderer refuses custom modes; its MUL mode is the same formula.
    const bool ok = SDL_SetRenderDrawBlendMode(r, custom) == 0;
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    return ok ? custom : SDL_BLENDMODE_MUL;
}
}  // namespace

std::unique_ptr<Renderer> Renderer::createSoftware(int w, int h) {
    std::unique_ptr<Renderer> r(new Renderer());
    r->m_surface = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, w), std::max(1, h), 32, SDL_PIXELFORMAT_ARGB8888);
    if (!r->m_surface) return nullptr;
    r->m_renderer = SDL_CreateSoftwareRenderer(r->m_surface);
    if (!r->m_renderer) return nullptr;
    r->m_software = true;
    r->m_filtered = true;
    r->m_preparedOn = true;
    r->m_keepsPixels = r->m_partial = true;
    r->m_multiply = probeMultiply(r->m_renderer);
    r->updateMapping();
    return r;
}

bool Renderer::gpuPresent() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec))
        if (e.path().filename().string().rfind("renderD", 0) == 0) return true;
    return false;
}

// A window larger than the screen's usable area (panels and docks taken off) would open cut
// off; it shrinks to fit, keeping its shape, with room left for the title bar.
void Renderer::fitUsableArea(int& w, int& h) {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
    const int decoration = 40;
    const double room = std::min(double(usable.w) / w, double(usable.h - decoration) / h);
    if (room >= 1 || room <= 0) return;
    w = std::max(1, int(w * room));
    h = std::max(1, int(h * room));
}

void Renderer::setWindowIcon(const std::string& path) {
    if (!m_window) return;
    SDL_Surface* icon = IMG_Load(path.c_str());
    if (!icon) return;  // the window manager's own icon is shown instead
    SDL_SetWindowIcon(m_window, icon);
    SDL_FreeSurface(icon);
}

std::unique_ptr<Renderer> Renderer::createWindow(const std::string& title, int w, int h, bool fullscreen,
                                                 WindowRendering how, int x, int y) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    const bool accelerated =
        how == WindowRendering::Accelerated || (how == WindowRendering::Auto && gpuPresent());
    // SDL would otherwise put the window's pixels on a GL texture, loading GL after all.
    if (!accelerated) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    fitUsableArea(w, h);
    std::unique_ptr<Renderer> r(new Renderer());
    r->m_window = SDL_CreateWindow(title.c_str(), x, y, w, h, flags);
    if (!r->m_window) return nullptr;
    // Dragged smaller than half the content area, the pages can no longer be read or hit; a
    // window opened smaller than that keeps its own size as the least.
    SDL_SetWindowMinimumSize(r->m_window, std::min(w, kLeastWindowW), std::min(h, kLeastWindowH));
    if (accelerated)
        r->m_renderer = SDL_CreateRenderer(r->m_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r->m_renderer) {
        // SDL's own software window renderer, not one made on the window's surface: it fetches
        // the surface again after each resize by itself, so the pictures made on it survive.
        r->m_renderer = SDL_CreateRenderer(r->m_window, -1, SDL_RENDERER_SOFTWARE);
        r->m_software = true;
        r->m_windowPixels = true;
        r->m_filtered = true;
        r->m_preparedOn = true;
        // It draws into the window's own pixels, which stay from one frame to the next.
        r->m_keepsPixels = r->m_partial = true;
    }
    if (!r->m_renderer) return nullptr;
    r->m_multiply = probeMultiply(r->m_renderer);
    r->updateMapping();
    return r;
}

Renderer::~Renderer() {
    for (auto& w : m_textures) {
        if (auto t = w.lock()) {
            t->crop.reset();
            t->scaled.reset();
            if (t->sdl) SDL_DestroyTexture(t->sdl);
            t->sdl = nullptr;
            t->fromFile = false;
        }
    }
    dropBackdrop();
    dropPrepared(~uint64_t(0));
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_surface) SDL_FreeSurface(m_surface);
    if (m_window) SDL_DestroyWindow(m_window);
}

// A streaming texture of the picture's format with `fill` writing its pixels in place (the
// software renderer's texture pixels are the surface `fill` gets); null when it cannot be made.
SDL_Texture* Renderer::filledTexture(int w, int h, const std::function<bool(SDL_Surface*)>& fill) {
    SDL_Texture* t = SDL_CreateTexture(m_renderer, kPictureFormat, SDL_TEXTUREACCESS_STREAMING, w, h);
    void* pixels = nullptr;
    int pitch = 0;
    if (!t || SDL_LockTexture(t, nullptr, &pixels, &pitch) != 0) {
        if (t) SDL_DestroyTexture(t);
        return nullptr;
    }
    SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, pitch, kPictureFormat);
    const bool filled = view && fill(view);
    SDL_FreeSurface(view);
    SDL_UnlockTexture(t);
    if (!filled) {
        SDL_DestroyTexture(t);
        return nullptr;
    }
    return t;
}

std::shared_ptr<Texture> Renderer::adopt(SDL_Texture* t, int w, int h, const std::string& name) {
    if (!t) return nullptr;
    auto tex = std::make_shared<Texture>();
    tex->sdl = t;
    tex->w = w;
    tex->h = h;
    tex->path = name;
    tex->lastRead = m_frame;
    if (m_software) tex->scaled = std::make_unique<Texture::Scaled>();
    keep(tex);
    return tex;
}

void Renderer::keep(const std::shared_ptr<Texture>& tex) {
    std::erase_if(m_textures, [](const std::weak_ptr<Texture>& held) { return held.expired(); });
    m_textures.push_back(tex);
}

SDL_Texture* Renderer::pixelsOf(SDL_Surface* surface) {
    if (!m_software) return SDL_CreateTextureFromSurface(m_renderer, surface);
    // Streaming, so that the smoothed copies can read the pixels back. A picture is converted
    // straight into the texture's pixels: a converted copy between them held a large picture a
    // third time for the moment. Palettes and colour keys take SDL's whole conversion.
    const bool direct = !SDL_ISPIXELFORMAT_INDEXED(surface->format->format) && !SDL_HasColorKey(surface) &&
                        !SDL_MUSTLOCK(surface);
    SDL_Surface* conv = direct ? nullptr : SDL_ConvertSurfaceFormat(surface, kPictureFormat, 0);
    SDL_Surface* from = direct ? surface : conv;
    SDL_Texture* t = from ? filledTexture(from->w, from->h, [from](SDL_Surface* out) {
        return SDL_ConvertPixels(from->w, from->h, from->format->format, from->pixels, from->pitch,
                                 out->format->format, out->pixels, out->pitch) == 0;
    }) : nullptr;
    SDL_FreeSurface(conv);
    return t;
}

std::shared_ptr<Texture> Renderer::textureFromSurface(SDL_Surface* surface, const std::string& name) {
    if (!surface) return nullptr;
    return adopt(pixelsOf(surface), surface->w, surface->h, name);
}

std::shared_ptr<Texture> Renderer::loadTexture(const std::string& path) {
    // The software renderer reads the pixels when a frame first needs them: a picture drawn only
    // through its smoothed copies (a background larger than the window) is then never held whole.
    if (PngRows header; m_software && header.open(path)) {
        auto tex = std::make_shared<Texture>();
        tex->w = header.width();
        tex->h = header.height();
        tex->path = path;
        tex->fromFile = true;
        tex->lastRead = m_frame;
        tex->scaled = std::make_unique<Texture::Scaled>();
        // An opaque picture can be held as the region that shows: no pixel of it lets through what lies under it.
        if (header.opaque()) tex->crop = std::make_unique<Texture::Crop>();
        keep(tex);
        return tex;
    }
    SDL_Surface* s = decodePictureFile(path);
    if (!s) return nullptr;
    auto tex = textureFromSurface(s, path);
    SDL_FreeSurface(s);
    if (tex) tex->fromFile = true;
    return tex;
}

void Renderer::usePicturesAhead(std::unique_ptr<PicturesAhead> ahead) { m_ahead = std::move(ahead); }

void Renderer::dropPicturesAhead() { m_ahead.reset(); }

bool Renderer::takeAhead(const Texture& tex, PicturesAhead::Picture& out) {
    return m_ahead && !tex.path.empty() && m_ahead->take(tex.path, out) && out.w == tex.w && out.h == tex.h;
}

bool Renderer::ensurePixels(const Texture& tex) {
    tex.lastRead = m_frame;
    if (tex.sdl) return true;
    if (!tex.fromFile) return false;
    if (PicturesAhead::Picture ahead; takeAhead(tex, ahead)) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(ahead.rgba.get(), ahead.w, ahead.h, 32, ahead.w * 4,
                                                            SDL_PIXELFORMAT_RGBA32);
        if (s) tex.sdl = pixelsOf(s);
        SDL_FreeSurface(s);
        if (tex.sdl) return true;
    }
    // Read as it was first: a file that changed its size meanwhile is not the picture the frames
    // were cut for, and is not tried again.
    SDL_Surface* s = decodePictureFile(tex.path);
    if (s && s->w == tex.w && s->h == tex.h) tex.sdl = pixelsOf(s);
    SDL_FreeSurface(s);
    tex.fromFile = tex.sdl != nullptr;
    return tex.fromFile;
}

// Pictures of the pages left behind (the menu's intro, the level list under a level) held
// several megabytes that no frame read; those from a file let them go after a while, as the
// smoothed copies do, and read their file again when drawn.
void Renderer::letUnreadPicturesGo() {
    for (const auto& weak : m_textures) {
        auto t = weak.lock();
        if (!t) continue;
        if (t->fromFile && t->sdl && t->lastRead + kUnreadFrames < m_frame) {
            SDL_DestroyTexture(t->sdl);
            t->sdl = nullptr;
        }
        if (t->crop && t->crop->texture && t->crop->lastRead + kUnreadFrames < m_frame) t->crop->drop();
    }
}

long Renderer::croppedBytes() const {
    long bytes = 0;
    for (const auto& weak : m_textures)
        if (auto t = weak.lock(); t && t->crop) bytes += t->crop->bytes();
    return bytes;
}

// A background larger than the window, drawn one output pixel per picture pixel, is held as the
// region the output can show, and the quad is clipped to that region with the region's own corners as
// its picture coordinates: SDL's software copy then takes the very pixels it would take from the
// whole picture, with no fraction of a picture pixel to round.
SDL_Texture* Renderer::croppedFor(const Texture& tex, Bounds src, SDL_Vertex q[4], uint64_t& serial) {
    if (!tex.fromFile || tex.crop->failed) return nullptr;
    const SDL_FPoint a = q[0].position, z = q[2].position;
    if (q[1].position.x != z.x || q[1].position.y != a.y || q[3].position.x != a.x || q[3].position.y != z.y)
        return nullptr;
    constexpr float kFar = float(1 << 22);  // whole numbers held exactly, well within an int
    if (!(a.x > -kFar && a.y > -kFar && z.x < kFar && z.y < kFar && z.x > a.x && z.y > a.y)) return nullptr;
    auto whole = [](float v) { return std::floor(v) == v; };
    if (!whole(a.x) || !whole(a.y) || !whole(z.x) || !whole(z.y) || !whole(src.xMin) || !whole(src.yMin) ||
        z.x - a.x != src.width() || z.y - a.y != src.height())
        return nullptr;
    const SDL_Rect placed{int(a.x), int(a.y), int(z.x - a.x), int(z.y - a.y)};
    const SDL_Rect view{m_box.x, m_box.y, m_box.w, m_box.h};
    SDL_Rect shown{};
    if (!SDL_IntersectRect(&placed, &view, &shown)) return nullptr;
    // Worth a crop only where much of the picture can never show.
    if (area(shown) * 4 > long(tex.w) * long(tex.h) * 3) return nullptr;
    const SDL_Rect region{int(src.xMin) + shown.x - placed.x, int(src.yMin) + shown.y - placed.y, shown.w, shown.h};
    SDL_Texture* crop = cropOf(tex, region);
    if (!crop) return nullptr;
    const float x0 = float(shown.x), y0 = float(shown.y), x1 = float(shown.x + shown.w), y1 = float(shown.y + shown.h);
    q[0].position = {x0, y0};
    q[1].position = {x1, y0};
    q[2].position = {x1, y1};
    q[3].position = {x0, y1};
    q[0].tex_coord = {0, 0};
    q[1].tex_coord = {1, 0};
    q[2].tex_coord = {1, 1};
    q[3].tex_coord = {0, 1};
    serial = tex.crop->serial;
    return crop;
}

namespace {
bool sameRect(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
}  // namespace

// The crop holding `region` (picture pixels): kept while frames ask for that region, made again when
// they ask for another (a window resized, switched to full screen), from the whole picture when
// it is held anyway, else from the file row by row, so that the whole is never held for it. A
// placement that changes again soon after (a picture sliding) is drawn from the whole picture
// until it holds still for a frame, rather than reading the file at every step. Null: draw it whole.
SDL_Texture* Renderer::cropOf(const Texture& tex, const SDL_Rect& region) {
    Texture::Crop& k = *tex.crop;
    const bool held = k.wantedFrame + 1 >= m_frame && sameRect(k.wanted, region);
    k.wanted = region;
    k.wantedFrame = m_frame;
    if (k.texture && sameRect(k.region, region)) {
        k.lastRead = m_frame;
        k.moving = false;
        return k.texture;
    }
    // A crop this frame has drawn from already stays until the frame is painted.
    const bool inUse = k.texture && k.lastRead == m_frame;
    const bool recent = k.made > 0 && m_frame < k.made + kCropSettleFrames;
    if (inUse || (!held && (k.moving || recent))) {
        // Not held beside the whole picture while it moves.
        if (!inUse) k.drop();
        k.moving = true;
        return nullptr;
    }
    k.moving = false;
    k.drop();
    auto copyRows = [&](SDL_Surface* out, Uint32 fromFormat, const std::function<const Uint8*(int)>& rowAt) {
        for (int y = 0; y < region.y + region.h; ++y) {
            const Uint8* row = rowAt(y);
            if (!row) return false;
            if (y >= region.y &&
                SDL_ConvertPixels(region.w, 1, fromFormat, row + size_t(region.x) * 4, region.w * 4, kPictureFormat,
                                  static_cast<Uint8*>(out->pixels) + (y - region.y) * out->pitch, out->pitch) != 0)
                return false;
        }
        return true;
    };
    void* pixels = nullptr;
    int pitch = 0;
    PicturesAhead::Picture ahead;
    PngRows rows;
    if (tex.sdl && SDL_LockTexture(tex.sdl, nullptr, &pixels, &pitch) == 0) {
        // Held whole anyway (drawn another way a moment ago): no need to read the file.
        k.texture = filledTexture(region.w, region.h, [&](SDL_Surface* out) {
            return copyRows(out, kPictureFormat, [&](int y) { return static_cast<const Uint8*>(pixels) + y * pitch; });
        });
        SDL_UnlockTexture(tex.sdl);
    } else if (takeAhead(tex, ahead)) {
        const size_t rowBytes = size_t(ahead.w) * 4;
        k.texture = filledTexture(region.w, region.h, [&](SDL_Surface* out) {
            return copyRows(out, SDL_PIXELFORMAT_RGBA32, [&](int y) { return ahead.rgba.get() + size_t(y) * rowBytes; });
        });
    } else if (rows.open(tex.path) && rows.width() == tex.w && rows.height() == tex.h && rows.opaque()) {
        // Rows below the region are never read; those above it are decoded on the way and dropped.
        k.texture = filledTexture(region.w, region.h, [&](SDL_Surface* out) {
            return copyRows(out, SDL_PIXELFORMAT_RGBA32, [&](int) { return rows.next(); });
        });
    }
    if (!k.texture) {
        k.failed = true;
        return nullptr;
    }
    SDL_SetTextureBlendMode(k.texture, SDL_BLENDMODE_BLEND);
    k.region = region;
    k.serial = nextSerial();
    k.made = k.lastRead = m_frame;
    return k.texture;
}

std::shared_ptr<Texture> Renderer::maskedTexture(const Texture& picture, const std::string& maskPath, Bounds src) {
    SDL_Surface* rawMask = IMG_Load(maskPath.c_str());
    SDL_Surface* mask = rawMask ? SDL_ConvertSurfaceFormat(rawMask, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    SDL_FreeSurface(rawMask);
    // The picture's pixels: on the software renderer read in place from its own texture, which
    // holds the very file; elsewhere the file is decoded again.
    SDL_Surface* pic = nullptr;
    bool picLocked = false;
    if (m_software && ensurePixels(picture)) {
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(picture.sdl, nullptr, &pixels, &pitch) == 0) {
            picLocked = true;
            pic = SDL_CreateRGBSurfaceWithFormatFrom(pixels, picture.w, picture.h, 32, pitch, kPictureFormat);
        }
    } else if (SDL_Surface* raw = IMG_Load(picture.path.c_str())) {
        pic = SDL_ConvertSurfaceFormat(raw, kPictureFormat, 0);
        SDL_FreeSurface(raw);
    }
    const int x0 = std::max(0, int(std::lround(src.xMin))), y0 = std::max(0, int(std::lround(src.yMin)));
    const int fw = pic ? std::min(pic->w - x0, int(std::lround(src.width()))) : 0;
    const int fh = pic ? std::min(pic->h - y0, int(std::lround(src.height()))) : 0;
    // The mask covers the frame; sampled bilinearly so a small mask keeps soft edges. Colour
    // bytes are copied as they are and alpha is the fourth byte in both.
    auto cut = [&](SDL_Surface* frame) {
        SDL_LockSurface(mask);
        auto maskAt = [&](int mx, int my) {
            mx = std::clamp(mx, 0, mask->w - 1);
            my = std::clamp(my, 0, mask->h - 1);
            const Uint8* m = static_cast<const Uint8*>(mask->pixels) + my * mask->pitch + mx * 4;
            return float((m[0] * 299 + m[1] * 587 + m[2] * 114) / 1000) * float(m[3]) / (255.f * 255.f);
        };
        for (int y = 0; y < fh; ++y) {
            const Uint8* prow = static_cast<const Uint8*>(pic->pixels) + (y0 + y) * pic->pitch + x0 * 4;
            Uint8* row = static_cast<Uint8*>(frame->pixels) + y * frame->pitch;
            const float my = (float(y) + 0.5f) * float(mask->h) / float(fh) - 0.5f;
            const int iy = int(std::floor(my));
            const float ty = my - float(iy);
            for (int x = 0; x < fw; ++x) {
                const float mx = (float(x) + 0.5f) * float(mask->w) / float(fw) - 0.5f;
                const int ix = int(std::floor(mx));
                const float tx = mx - float(ix);
                const float k = (maskAt(ix, iy) * (1 - tx) + maskAt(ix + 1, iy) * tx) * (1 - ty) +
                                (maskAt(ix, iy + 1) * (1 - tx) + maskAt(ix + 1, iy + 1) * tx) * ty;
                Uint8* p = row + x * 4;
                const Uint8* q = prow + x * 4;
                p[0] = q[0];
                p[1] = q[1];
                p[2] = q[2];
                p[3] = Uint8(std::clamp(float(q[3]) * k + 0.5f, 0.f, 255.f));
            }
        }
        SDL_UnlockSurface(mask);
        return true;
    };
    std::shared_ptr<Texture> out;
    if (fw > 0 && fh > 0 && mask && mask->w > 0 && mask->h > 0) {
        const std::string name = picture.path + "#mask";
        if (m_software) {
            // Cut straight into the new texture's pixels.
            out = adopt(filledTexture(fw, fh, cut), fw, fh, name);
        } else if (SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, fw, fh, 32, kPictureFormat)) {
            SDL_LockSurface(frame);
            cut(frame);
            SDL_UnlockSurface(frame);
            out = textureFromSurface(frame, name);
            SDL_FreeSurface(frame);
        }
    }
    SDL_FreeSurface(pic);
    if (picLocked) SDL_UnlockTexture(picture.sdl);
    SDL_FreeSurface(mask);
    return out;
}

void Renderer::setView(const ScreenMetrics& m) {
    m_metrics = m;
    updateMapping();
}

void Renderer::outputSize(int& w, int& h) const {
    w = h = 0;
    SDL_GetRendererOutputSize(m_renderer, &w, &h);
}

Letterbox Letterbox::fit(int outW, int outH, const ScreenMetrics& m) {
    Letterbox b;
    const float sw = std::max(1.f, m.screenW), sh = std::max(1.f, m.screenH);
    const float ow = float(std::max(0, outW)), oh = float(std::max(0, outH));
    b.scale = std::min(ow / sw, oh / sh);
    if (!(b.scale > 0)) b.scale = 1;
    b.offX = (ow - sw * b.scale) / 2;
    b.offY = (oh - sh * b.scale) / 2;
    // Rounded edges, not floor and ceil: a bar is never painted over by half a pixel of content.
    const int x0 = std::clamp(int(std::lround(b.offX)), 0, std::max(0, outW));
    const int y0 = std::clamp(int(std::lround(b.offY)), 0, std::max(0, outH));
    const int x1 = std::clamp(int(std::lround(b.offX + sw * b.scale)), x0, std::max(0, outW));
    const int y1 = std::clamp(int(std::lround(b.offY + sh * b.scale)), y0, std::max(0, outH));
    b.x = x0;
    b.y = y0;
    b.w = x1 - x0;
    b.h = y1 - y0;
    return b;
}

void Renderer::updateMapping() {
    int ow = 0, oh = 0;
    outputSize(ow, oh);
    m_box = Letterbox::fit(ow, oh, m_metrics);
    m_originX = m_metrics.sceneX;
    m_originY = m_metrics.sceneY;
}

Vec2 Renderer::windowToContent(float x, float y) const {
    float px = x, py = y;
    if (m_window) {
        int ww = 0, wh = 0, ow = 0, oh = 0;
        SDL_GetWindowSize(m_window, &ww, &wh);
        outputSize(ow, oh);
        if (ww > 0 && wh > 0) {
            px = x * float(ow) / float(ww);
            py = y * float(oh) / float(wh);
        }
    }
    return {(px - m_box.offX) / m_box.scale + m_originX, (py - m_box.offY) / m_box.scale + m_originY};
}

namespace {
constexpr int kMaxDamageRects = 8;
// Two changed areas closer than this many pixels are painted as one rectangle: each rectangle
// costs a pass over the primitives it meets.
constexpr long kMergeSlackPixels = 64 * 64;

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect u;
    SDL_UnionRect(&a, &b, &u);
    return u;
}

// Adds a changed area, merging rectangles wherever one around both costs little more than the two.
void addDamage(std::vector<SDL_Rect>& rects, SDL_Rect box) {
    if (box.w <= 0 || box.h <= 0) return;
    for (size_t i = 0; i < rects.size();) {
        const SDL_Rect u = unite(rects[i], box);
        if (SDL_HasIntersection(&rects[i], &box) || area(u) <= area(rects[i]) + area(box) + kMergeSlackPixels) {
            box = u;
            rects.erase(rects.begin() + long(i));
            i = 0;
        } else {
            ++i;
        }
    }
    rects.push_back(box);
    while (rects.size() > size_t(kMaxDamageRects)) {
        // The pair whose common rectangle adds the least.
        size_t bi = 0, bj = 1;
        long best = -1;
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j) {
                const long extra = area(unite(rects[i], rects[j])) - area(rects[i]) - area(rects[j]);
                if (best < 0 || extra < best) {
                    best = extra;
                    bi = i;
                    bj = j;
                }
            }
        const SDL_Rect u = unite(rects[bi], rects[bj]);
        rects.erase(rects.begin() + long(bj));
        rects[bi] = u;
    }
}
}  // namespace

bool Renderer::record(SDL_Texture* tex, uint64_t texSerial, BlendMode mode, const SDL_Vertex* v, int nv,
                      const int* idx, int ni, const SDL_Point* copyAt) {
    if (nv <= 0 || ni <= 0) return false;
    float x0 = v[0].position.x, y0 = v[0].position.y, x1 = x0, y1 = y0;
    for (int i = 1; i < nv; ++i) {
        x0 = std::min(x0, v[i].position.x);
        x1 = std::max(x1, v[i].position.x);
        y0 = std::min(y0, v[i].position.y);
        y1 = std::max(y1, v[i].position.y);
    }
    // A pixel is touched when its centre is inside; one pixel more on each side is safe from rounding.
    SDL_Rect box{int(std::floor(x0)) - 1, int(std::floor(y0)) - 1, 0, 0};
    box.w = int(std::ceil(x1)) + 1 - box.x;
    box.h = int(std::ceil(y1)) + 1 - box.y;
    // Nothing reaches the bars beside or above the visible area.
    const SDL_Rect view{m_box.x, m_box.y, m_box.w, m_box.h};
    Prim p;
    p.clip = m_clipIds.empty() ? -1 : m_clipIds.back();
    if (!SDL_IntersectRect(&box, &view, &p.box)) return false;
    if (p.clip >= 0 && !SDL_IntersectRect(&p.box, &m_rec.clips[size_t(p.clip)], &p.box)) return false;
    p.tex = tex;
    p.texSerial = texSerial;
    p.mode = mode;
    if (copyAt) {
        p.fromCopy = true;
        p.copyAt = *copyAt;
    }
    p.v0 = uint32_t(m_rec.verts.size());
    p.vn = uint32_t(nv);
    p.i0 = uint32_t(m_rec.indices.size());
    p.in = uint32_t(ni);
    m_rec.verts.insert(m_rec.verts.end(), v, v + nv);
    m_rec.indices.insert(m_rec.indices.end(), idx, idx + ni);
    uint64_t h = mixWord(mixWord(uint64_t(reinterpret_cast<uintptr_t>(tex)), texSerial), uint64_t(mode));
    if (p.clip >= 0) h = hashBytes(h, &m_rec.clips[size_t(p.clip)], sizeof(SDL_Rect));
    h = hashBytes(h, v, sizeof(SDL_Vertex) * size_t(nv));
    p.key = hashBytes(h, idx, sizeof(int) * size_t(ni));
    m_rec.prims.push_back(p);
    return true;
}

bool Renderer::samePrim(const Prim& a, const Recording& ra, const Prim& b, const Recording& rb) const {
    if (a.key != b.key || a.tex != b.tex || a.texSerial != b.texSerial || a.mode != b.mode || a.vn != b.vn ||
        a.in != b.in || (a.clip < 0) != (b.clip < 0))
        return false;
    if (a.clip >= 0) {
        const SDL_Rect &ca = ra.clips[size_t(a.clip)], &cb = rb.clips[size_t(b.clip)];
        if (ca.x != cb.x || ca.y != cb.y || ca.w != cb.w || ca.h != cb.h) return false;
    }
    return std::memcmp(&ra.verts[a.v0], &rb.verts[b.v0], sizeof(SDL_Vertex) * a.vn) == 0 &&
           std::memcmp(&ra.indices[a.i0], &rb.indices[b.i0], sizeof(int) * a.in) == 0;
}

// A pixel's colour comes from the primitives covering it, in drawing order. Primitives found in
// both frames in the same order (a common subsequence, matched greedily in order) leave every
// pixel that no other primitive of either frame touches as it was; the rest is damage.
void Renderer::findDamage(std::vector<SDL_Rect>& out) const {
    out.clear();
    const auto& was = m_shown.prims;
    const auto& now = m_rec.prims;
    std::vector<std::pair<uint64_t, uint32_t>> byKey(was.size());
    for (size_t i = 0; i < was.size(); ++i) byKey[i] = {was[i].key, uint32_t(i)};
    std::sort(byKey.begin(), byKey.end());
    std::vector<char> kept(was.size(), 0);
    int64_t cursor = -1;
    for (const Prim& p : now) {
        auto it = std::lower_bound(byKey.begin(), byKey.end(), std::make_pair(p.key, uint32_t(cursor + 1)));
        bool matched = false;
        for (; it != byKey.end() && it->first == p.key; ++it) {
            if (samePrim(p, m_rec, was[it->second], m_shown)) {
                kept[it->second] = 1;
                cursor = it->second;
                matched = true;
                break;
            }
        }
        if (!matched) addDamage(out, p.box);
    }
    for (size_t i = 0; i < was.size(); ++i)
        if (!kept[i]) addDamage(out, was[i].box);
}

// Paints the primitives [from, to) of the frame; `under` holds those before `from` already
// composed, and without it the area starts black.
void Renderer::paint(const SDL_Rect& areaRect, size_t from, size_t to, SDL_Texture* under) {
    int ow = 0, oh = 0;
    outputSize(ow, oh);
    const bool whole = areaRect.x <= 0 && areaRect.y <= 0 && areaRect.x + areaRect.w >= ow && areaRect.y + areaRect.h >= oh;
    if (under) {
        SDL_RenderSetClipRect(m_renderer, &areaRect);
        SDL_SetTextureBlendMode(under, SDL_BLENDMODE_NONE);
        SDL_RenderCopy(m_renderer, under, &areaRect, &areaRect);
    } else {
        SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
        if (whole) {
            SDL_RenderSetClipRect(m_renderer, nullptr);
            SDL_RenderClear(m_renderer);
        } else {
            SDL_RenderSetClipRect(m_renderer, &areaRect);
            SDL_RenderFillRect(m_renderer, &areaRect);
        }
    }
    SDL_Surface* own = ownBlendTarget();
    int clipNow = -2;
    SDL_Rect c{};
    for (size_t i = from; i < to; ++i) {
        const Prim& p = m_rec.prims[i];
        if (!SDL_HasIntersection(&p.box, &areaRect)) continue;
        if (p.clip != clipNow) {
            flush();
            clipNow = p.clip;
            const SDL_Rect view{m_box.x, m_box.y, m_box.w, m_box.h};
            c = SDL_Rect{};
            SDL_IntersectRect(&areaRect, p.clip >= 0 ? &m_rec.clips[size_t(p.clip)] : &view, &c);
            SDL_RenderSetClipRect(m_renderer, &c);
        }
        if (p.solid.w > 0) {
            fillSolid(p.solid, m_rec.verts[p.v0].color);
            continue;
        }
        if (own && p.fromCopy && p.mode == BlendMode::Normal) {
            flush();
            if (blendCopy(p, c, own)) continue;
        }
        prepare(p.tex, p.mode);
        const int base = int(m_verts.size());
        m_verts.insert(m_verts.end(), m_rec.verts.begin() + p.v0, m_rec.verts.begin() + p.v0 + p.vn);
        for (uint32_t k = 0; k < p.in; ++k) m_indices.push_back(base + m_rec.indices[p.i0 + k]);
    }
    flush();
}

// The output's pixels when copies can be blended into them here: not while SDL draws into a
// picture of its own (the backdrop), and only where blendOver() gives SDL's bytes.
SDL_Surface* Renderer::ownBlendTarget() {
    if (!m_ownBlendOn || !m_software || SDL_GetRenderTarget(m_renderer)) return nullptr;
    SDL_Surface* out = m_surface ? m_surface : m_windowPixels ? SDL_GetWindowSurface(m_window) : nullptr;
    if (!out || SDL_MUSTLOCK(out)) return nullptr;
    if (out->format->format != m_blendFormat) {
        m_blendFormat = out->format->format;
        m_blendsAsSdl = blendsAsSdl(m_blendFormat);
    }
    return m_blendsAsSdl ? out : nullptr;
}

bool Renderer::ownBlending() { return ownBlendTarget() != nullptr; }

// How many of the frame's first primitives are those of the frame on screen.
size_t Renderer::unchangedPrefix() const {
    const size_t n = std::min(m_rec.prims.size(), m_shown.prims.size());
    size_t i = 0;
    while (i < n && samePrim(m_rec.prims[i], m_rec, m_shown.prims[i], m_shown)) ++i;
    return i;
}

// Keeps the backdrop while the frame still starts with its primitives, and composes a new one
// once the first primitives have held still for three frames: while they move (a page sliding)
// a picture made each frame would cost more than it saves. A backdrop covering a small share of
// the output saves too little to be worth its picture.
void Renderer::chooseBackdrop(size_t unchanged) {
    const size_t before = m_prefixBefore;
    m_prefixBefore = unchanged;
    if (m_backdropLen > 0) {
        bool holds = m_backdropLen <= m_rec.prims.size();
        for (size_t i = 0; holds && i < m_backdropLen; ++i)
            holds = samePrim(m_rec.prims[i], m_rec, m_backdropRec.prims[i], m_backdropRec);
        if (holds) {
            m_usedBackdrop = m_backdropLen;
            return;
        }
        m_backdropLen = 0;
    }
    const size_t len = std::min(unchanged, before);
    if (len == 0) return;
    int ow = 0, oh = 0;
    outputSize(ow, oh);
    long covered = 0;
    for (size_t i = 0; i < len; ++i) covered += area(m_rec.prims[i].box);
    if (covered < long(ow) * long(oh) / 4) return;
    if (!m_backdrop) {
        int w = 0, h = 0;
        Uint32 format = m_surface ? m_surface->format->format : SDL_GetWindowPixelFormat(m_window);
        m_backdrop = SDL_CreateTexture(m_renderer, format, SDL_TEXTUREACCESS_TARGET, ow, oh);
        if (m_backdrop && (SDL_QueryTexture(m_backdrop, nullptr, nullptr, &w, &h) != 0 || w != ow || h != oh))
            dropBackdrop();
        if (!m_backdrop) return;
    }
    if (SDL_SetRenderTarget(m_renderer, m_backdrop) != 0) {
        SDL_SetRenderTarget(m_renderer, nullptr);
        dropBackdrop();
        return;
    }
    // The backdrop holds only its own primitives: the rest of the frame is painted over it.
    paint(SDL_Rect{0, 0, ow, oh}, 0, len, nullptr);
    SDL_SetRenderTarget(m_renderer, nullptr);
    const Prim& last = m_rec.prims[len - 1];
    m_backdropRec.clear();
    m_backdropRec.prims.assign(m_rec.prims.begin(), m_rec.prims.begin() + long(len));
    m_backdropRec.verts.assign(m_rec.verts.begin(), m_rec.verts.begin() + last.v0 + last.vn);
    m_backdropRec.indices.assign(m_rec.indices.begin(), m_rec.indices.begin() + last.i0 + last.in);
    m_backdropRec.clips = m_rec.clips;
    m_backdropLen = m_usedBackdrop = len;
}

void Renderer::dropBackdrop() {
    if (m_backdrop) SDL_DestroyTexture(m_backdrop);
    m_backdrop = nullptr;
    m_backdropLen = 0;
    m_backdropRec.clear();
}

void Renderer::setBackdropCache(bool on) {
    m_backdropOn = on;
    if (!on) dropBackdrop();
}

bool Renderer::render(const Group& root) {
    updateMapping();
    std::swap(m_rec, m_shown);
    m_rec.clear();
    m_clips.clear();
    m_clipIds.clear();
    m_drawCalls = 0;
    m_paintedPixels = 0;
    m_paintedRects = 0;
    m_ownBlended = 0;
    ++m_frame;
    // Copies made for a passing scale (a bounce, a zoom) are dropped once no frame has used
    // them for a couple of seconds, so animations do not pile up smoothed pictures.
    if (m_software && m_frame % kCopySweepFrames == 0) {
        for (const auto& weak : m_textures)
            if (auto t = weak.lock(); t && t->scaled && m_frame > kCopySweepFrames * 2)
                t->scaled->dropUnusedSince(m_frame - kCopySweepFrames * 2);
    }
    if (m_frame % kCopySweepFrames == 0) letUnreadPicturesGo();
    root.draw(*this, Affine{}, 1.f);
    int ow = 0, oh = 0;
    outputSize(ow, oh);
    const float map[5] = {m_box.scale, m_box.offX, m_box.offY, m_originX, m_originY};
    const bool moved = ow != m_shownW || oh != m_shownH || std::memcmp(map, m_shownMap, sizeof map) != 0;
    m_usedBackdrop = 0;
    if (moved) {
        dropBackdrop();
        m_prefixBefore = 0;
    }
    if (m_invalid || moved) {
        // Painted from nothing: a lost output is repainted as it would be without the backdrop.
        m_damage.assign(1, SDL_Rect{0, 0, ow, oh});
    } else {
        findDamage(m_damage);
        if (!m_damage.empty() && !m_partial) m_damage.assign(1, SDL_Rect{0, 0, ow, oh});
        if (!m_damage.empty() && m_partial && m_backdropOn) chooseBackdrop(unchangedPrefix());
    }
    m_invalid = false;
    m_shownW = ow;
    m_shownH = oh;
    std::memcpy(m_shownMap, map, sizeof map);
    for (const SDL_Rect& r : m_damage) {
        paint(r, m_usedBackdrop, m_rec.prims.size(), m_usedBackdrop > 0 ? m_backdrop : nullptr);
        m_paintedPixels += area(r);
        ++m_paintedRects;
        if (m_windowPixels) addDamage(m_unpresented, r);
    }
    if (m_copiesMade) {
        m_copiesMade = false;
        keepFewSpareCopies();
    }
    m_lastDrawCalls = m_drawCalls;
    // A copy this frame did not draw from is made again if it comes back: a turning, fading or
    // pulsing sprite leaves one behind each frame, which would only hold memory.
    dropPrepared(m_frame);
    return !m_damage.empty();
}

void Renderer::present() {
    if (!m_windowPixels) {
        SDL_RenderPresent(m_renderer);
        return;
    }
    // SDL's present would upload the whole window (and wait for the display to take it) however
    // little changed; a frame in a small corner uploads that corner.
    if (m_unpresented.empty()) return;
    int ow = 0, oh = 0;
    outputSize(ow, oh);
    const SDL_Rect whole{0, 0, ow, oh};
    std::vector<SDL_Rect> rects;
    rects.reserve(m_unpresented.size());
    for (const SDL_Rect& r : m_unpresented) {
        SDL_Rect in{};
        if (SDL_IntersectRect(&r, &whole, &in)) rects.push_back(in);
    }
    m_unpresented.clear();
    if (rects.empty()) return;
    // The drawing SDL queued runs only when flushed, and must be in the pixels before they go.
    SDL_RenderFlush(m_renderer);
    if (SDL_UpdateWindowSurfaceRects(m_window, rects.data(), int(rects.size())) != 0) {
        // The window's pixels went before they were shown (a resize not yet seen): the next
        // frame paints and uploads them whole.
        m_invalid = true;
        return;
    }
    for (const SDL_Rect& r : rects) m_uploadedPixels += area(r);
    ++m_uploads;
}

bool Renderer::savePng(const std::string& path) {
    flush();
    int w = 0, h = 0;
    outputSize(w, h);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    bool ok = SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0;
    if (ok) {
        // The frame is opaque; drop whatever alpha the drawing left behind.
        SDL_LockSurface(s);
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
        }
        SDL_UnlockSurface(s);
        ok = IMG_SavePNG(s, path.c_str()) == 0;
    }
    SDL_FreeSurface(s);
    return ok;
}

SDL_BlendMode Renderer::sdlBlend(BlendMode mode) const {
    switch (mode) {
    case BlendMode::Normal: return SDL_BLENDMODE_BLEND;
    case BlendMode::Multiply: return m_multiply;
    case BlendMode::Add: return SDL_BLENDMODE_ADD;
    }
    return SDL_BLENDMODE_BLEND;
}

void Renderer::prepare(SDL_Texture* tex, BlendMode mode) {
    if (!m_verts.empty() && (tex != m_batchTex || mode != m_batchMode)) flush();
    m_batchTex = tex;
    m_batchMode = mode;
}

void Renderer::flush() {
    if (m_verts.empty()) return;
    const SDL_BlendMode b = sdlBlend(m_batchMode);
    if (m_batchTex)
        SDL_SetTextureBlendMode(m_batchTex, b);
    else
        SDL_SetRenderDrawBlendMode(m_renderer, b);
    // SDL checks the whole call and draws none of it when one vertex is wrong.
    if (SDL_RenderGeometry(m_renderer, m_batchTex, m_verts.data(), int(m_verts.size()), m_indices.data(),
                           int(m_indices.size())) != 0 &&
        m_failedDraws++ == 0)
        std::fprintf(stderr, "Renderer: a batch of %zu vertices was refused: %s\n", m_verts.size(), SDL_GetError());
    ++m_drawCalls;
    m_verts.clear();
    m_indices.clear();
}

SDL_Texture* Renderer::scaledFor(const Texture& tex, Bounds src, const Vec2 corners[4]) {
    Texture::Scaled* sc = tex.scaled.get();
    if (!sc || src.width() <= 0 || src.height() <= 0) return direct(tex);
    const Vec2 p0 = toOutput(corners[0]), p1 = toOutput(corners[1]), p3 = toOutput(corners[3]);
    int sx = stepFor(std::hypot(p1.x - p0.x, p1.y - p0.y) / src.width());
    int sy = stepFor(std::hypot(p3.x - p0.x, p3.y - p0.y) / src.height());
    while (sx > kMinStep && float(tex.w) * stepScale(sx) > kMaxScaledSide) --sx;
    while (sy > kMinStep && float(tex.h) * stepScale(sy) > kMaxScaledSide) --sy;
    if (sx == 0 && sy == 0) return direct(tex);
    const int key = stepKey(sx, sy);
    if (auto it = sc->steps.find(key); it != sc->steps.end()) {
        it->second.lastFrame = m_frame;
        return it->second.texture ? it->second.texture : direct(tex);
    }
    const int w = std::max(1, int(std::lround(float(tex.w) * stepScale(sx))));
    const int h = std::max(1, int(std::lround(float(tex.h) * stepScale(sy))));
    SDL_Surface* hiRes = nullptr;
    bool hiResSwapped = false;  // the file decoded as RGBA, the copies are BGRA
    // The file read row by row into the copy where it can be: a whole @2x picture is four times
    // the 1x one, and a picture only ever drawn through copies need never be held at all.
    PngRows rows;
    bool fromRows = false;
    if (w > tex.w || h > tex.h) {
        // Drawn larger than the picture: the @2x file has the detail the 1x one lacks.
        const size_t dot = tex.path.rfind('.'), slash = tex.path.rfind('/');
        if (sc->hasHiRes && !tex.path.empty() && dot != std::string::npos &&
            (slash == std::string::npos || dot > slash) && tex.path.find("@2x") == std::string::npos) {
            const std::string hi = tex.path.substr(0, dot) + "@2x" + tex.path.substr(dot);
            const bool exists = Storage::exists(hi);
            fromRows = exists && rows.open(hi);
            if (fromRows && (rows.width() != 2 * tex.w || rows.height() != 2 * tex.h)) {
                fromRows = false;
                sc->hasHiRes = false;
            }
            hiRes = exists && !fromRows && sc->hasHiRes ? decodePictureFile(hi) : nullptr;
            // Read as decoded where only the byte order differs: a converted copy of a large
            // picture would double it for the moment.
            const Uint32 f = hiRes ? hiRes->format->format : 0;
            hiResSwapped = f == SDL_PIXELFORMAT_RGBA32;
            if (hiRes && f != kPictureFormat && !hiResSwapped) {
                SDL_Surface* conv = SDL_ConvertSurfaceFormat(hiRes, kPictureFormat, 0);
                SDL_FreeSurface(hiRes);
                hiRes = conv;
            }
            // Only a true double of the picture keeps the frames where they are.
            if (hiRes && (hiRes->w != 2 * tex.w || hiRes->h != 2 * tex.h)) {
                SDL_FreeSurface(hiRes);
                hiRes = nullptr;
            }
        }
        sc->hasHiRes = fromRows || hiRes != nullptr;
    }
    // The first copy of a picture whose pixels are not held is read from its file; a second one
    // soon after (a picture scaling in steps) takes the pixels back, rather than the file each step.
    // The file may have been read ahead of the first frame, while the window opened.
    PicturesAhead::Picture ahead;
    bool fromAhead = false;
    if (!fromRows && !hiRes && !tex.sdl && tex.fromFile && sc->steps.empty()) {
        fromAhead = takeAhead(tex, ahead);
        if (fromAhead) {
            tex.lastRead = m_frame;
        } else if (rows.open(tex.path)) {
            fromRows = rows.width() == tex.w && rows.height() == tex.h;
            tex.lastRead = m_frame;
        }
    }
    // Filtered straight into the copy's own pixels, with no picture in between.
    SDL_Texture* made = SDL_CreateTexture(m_renderer, kPictureFormat, SDL_TEXTUREACCESS_STREAMING, w, h);
    void* outPixels = nullptr;
    int outPitch = 0;
    SDL_Surface* out = made && SDL_LockTexture(made, nullptr, &outPixels, &outPitch) == 0
                           ? SDL_CreateRGBSurfaceWithFormatFrom(outPixels, w, h, 32, outPitch, kPictureFormat)
                           : nullptr;
    bool filled = false;
    if (out && fromAhead) {
        const size_t pitch = size_t(ahead.w) * 4;
        filled = resampleInto(ahead.w, ahead.h, [&ahead, pitch](int y) { return ahead.rgba.get() + size_t(y) * pitch; },
                              out, true);
    } else if (out && fromRows) {
        filled = resampleInto(rows.width(), rows.height(), [&rows](int) { return rows.next(); }, out, true);
    } else if (out && hiRes) {
        resampleInto(hiRes, out, hiResSwapped);
        filled = true;
    } else if (out) {
        void* pixels = nullptr;
        int pitch = 0;
        if (ensurePixels(tex) && SDL_LockTexture(tex.sdl, nullptr, &pixels, &pitch) == 0) {
            if (SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(pixels, tex.w, tex.h, 32, pitch, kPictureFormat)) {
                resampleInto(view, out, false);
                SDL_FreeSurface(view);
                filled = true;
            }
            SDL_UnlockTexture(tex.sdl);
        }
    }
    SDL_FreeSurface(out);
    SDL_FreeSurface(hiRes);
    if (made && outPixels) SDL_UnlockTexture(made);
    if (made && !filled) {
        SDL_DestroyTexture(made);
        made = nullptr;
    }
    if (made) SDL_SetTextureBlendMode(made, SDL_BLENDMODE_BLEND);
    sc->steps[key] = {made, m_frame, made ? long(w) * long(h) * 4 : 0};
    m_copiesMade = true;
    return made ? made : direct(tex);
}

void Renderer::snapToSoftwareCopy(SDL_Vertex q[4]) {
    const float x0 = q[0].position.x, y0 = q[0].position.y, x1 = q[2].position.x, y1 = q[2].position.y;
    if (q[1].position.x != x1 || q[1].position.y != y0 || q[3].position.x != x0 || q[3].position.y != y1) return;
    // Truncation and flooring differ below zero, and a mirrored quad is copied by another path.
    constexpr float kLargest = float(1 << 22);
    if (!(x0 >= 0 && y0 >= 0 && x1 >= x0 && y1 >= y0 && x1 < kLargest && y1 < kLargest)) return;
    const float x = std::trunc(x0), y = std::trunc(y0);
    const float w = std::trunc(x1 - x0), h = std::trunc(y1 - y0);
    q[0].position = {x, y};
    q[1].position = {x + w, y};
    q[2].position = {x + w, y + h};
    q[3].position = {x, y + h};
}

// A scale animation passes a copy at every quarter octave; kept until the age sweep, those copies
// came to several times the picture's own memory. Beyond the budget, the copies the frame just
// painted did not use go, the longest unused first. Painting is over, so none is still wanted.
void Renderer::keepFewSpareCopies() {
    struct Spare {
        uint64_t lastFrame;
        long bytes;
        std::shared_ptr<Texture> owner;
        int key;
    };
    std::vector<Spare> spares;
    for (const auto& weak : m_textures)
        if (auto t = weak.lock(); t && t->scaled)
            for (const auto& [key, c] : t->scaled->steps)
                if (c.lastFrame < m_frame) spares.push_back({c.lastFrame, c.bytes, t, key});
    std::sort(spares.begin(), spares.end(), [](const Spare& a, const Spare& b) { return a.lastFrame > b.lastFrame; });
    long kept = 0;
    for (const Spare& s : spares) {
        kept += s.bytes;
        if (kept > kSpareCopyBytes) s.owner->scaled->drop(s.key);
    }
}

long Renderer::smoothedCopyBytes() const {
    long bytes = 0;
    for (const auto& weak : m_textures)
        if (auto t = weak.lock(); t && t->scaled)
            for (const auto& [key, c] : t->scaled->steps) bytes += c.bytes;
    return bytes;
}

void Renderer::quad(const Texture* tex, Bounds src, const Vec2 corners[4], Color tint, BlendMode mode) {
    if (!tex || (!tex->sdl && !tex->fromFile) || tint.a <= 0) return;
    Vec2 c[4] = {corners[0], corners[1], corners[2], corners[3]};
    const float tw = float(std::max(1, tex->w)), th = float(std::max(1, tex->h));
    if (src.width() > 0 && src.height() > 0) {
        // A frame reaching past its picture (a glyph cut by the sheet's edge) keeps what
        // exists where it would have been: SDL refuses coordinates outside the picture.
        const Bounds in{std::max(src.xMin, 0.f), std::max(src.yMin, 0.f), std::min(src.xMax, tw),
                        std::min(src.yMax, th)};
        if (in.xMax <= in.xMin || in.yMax <= in.yMin) return;
        if (in.xMin != src.xMin || in.yMin != src.yMin || in.xMax != src.xMax || in.yMax != src.yMax) {
            const float u0 = (in.xMin - src.xMin) / src.width(), u1 = (in.xMax - src.xMin) / src.width();
            const float v0 = (in.yMin - src.yMin) / src.height(), v1 = (in.yMax - src.yMin) / src.height();
            const Vec2 o[4] = {c[0], c[1], c[2], c[3]};
            c[0] = onQuad(o, u0, v0);
            c[1] = onQuad(o, u1, v0);
            c[2] = onQuad(o, u1, v1);
            c[3] = onQuad(o, u0, v1);
            src = in;
        }
    }
    if (mode == BlendMode::Multiply) tint = {tint.r * tint.a, tint.g * tint.a, tint.b * tint.a, tint.a};
    const SDL_Color col{toByte(tint.r), toByte(tint.g), toByte(tint.b), toByte(tint.a)};
    // Clamped too: a frame edge times 1/width may round to a hair above 1.
    auto u = [&](float x) { return std::clamp(x / tw, 0.f, 1.f); };
    auto v = [&](float y) { return std::clamp(y / th, 0.f, 1.f); };
    const SDL_FPoint uv[4] = {{u(src.xMin), v(src.yMin)}, {u(src.xMax), v(src.yMin)},
                              {u(src.xMax), v(src.yMax)}, {u(src.xMin), v(src.yMax)}};
    SDL_Vertex corner[4];
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = toOutput(c[i]);
        corner[i] = SDL_Vertex{{p.x, p.y}, col, uv[i]};
    }
    // A sprite that grew or moved by less than a pixel then compares equal to the frame shown
    // (a pulsing button is painted only when its copy on screen changes).
    if (m_software) snapToSoftwareCopy(corner);
    uint64_t serial = tex->serial;
    SDL_Texture* drawn = tex->crop && m_cropsOn ? croppedFor(*tex, src, corner, serial) : nullptr;
    if (!drawn) drawn = m_filtered ? scaledFor(*tex, src, c) : direct(*tex);
    if (!drawn) return;
    static const int kQuad[6] = {0, 1, 2, 0, 2, 3};
    if (m_preparedOn && mode == BlendMode::Normal) {
        SDL_Texture* copy = nullptr;
        uint64_t copySerial = 0;
        if (prepareQuad(drawn, serial, corner, copy, copySerial)) {
            record(copy, copySerial, mode, m_copyVerts.data(), int(m_copyVerts.size()), m_copyIndices.data(),
                   int(m_copyIndices.size()), &m_copyAt);
            return;
        }
    }
    record(drawn, serial, mode, corner, 4, kQuad, 6);
}

namespace {
// The output rectangle covered by triangles that fan from a point inside it to its four corners,
// in order round it (a plain rectangle shape, unturned or turned by right angles), when those
// corners lie on whole pixels: the pixels whose centres the fan covers are then exactly the
// rectangle's, whatever side of an edge SDL gives a pixel centre on it.
bool wholePixelRect(const SDL_Vertex* v, int n, SDL_Rect& out) {
    if (n != 12) return false;
    const SDL_FPoint c = v[0].position;
    SDL_FPoint corner[4];
    for (int k = 0; k < 4; ++k) {
        const SDL_FPoint from = v[3 * k].position, to = v[3 * k + 2].position;
        const SDL_FPoint next = v[3 * ((k + 1) % 4) + 1].position;
        if (from.x != c.x || from.y != c.y || to.x != next.x || to.y != next.y) return false;
        corner[k] = v[3 * k + 1].position;
    }
    float x0 = corner[0].x, x1 = x0, y0 = corner[0].y, y1 = y0;
    for (const SDL_FPoint& p : corner) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    constexpr float kFar = 1 << 24;  // beyond this a float holds whole numbers only
    if (!(x0 < x1 && y0 < y1 && x0 > -kFar && y0 > -kFar && x1 < kFar && y1 < kFar)) return false;
    if (!(c.x > x0 && c.x < x1 && c.y > y0 && c.y < y1)) return false;
    for (int k = 0; k < 4; ++k) {
        const SDL_FPoint p = corner[k], q = corner[(k + 1) % 4];
        if ((p.x != x0 && p.x != x1) || (p.y != y0 && p.y != y1)) return false;
        // Neighbours share one side: the four go round the rectangle, none twice.
        if ((p.x == q.x) == (p.y == q.y)) return false;
        if (std::floor(p.x) != p.x || std::floor(p.y) != p.y) return false;
    }
    out = SDL_Rect{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
    return true;
}
}  // namespace

// SDL's software renderer blends a filled triangle pixel by pixel, even an opaque one: a plain
// rectangle across the window (a page's or the splash's background) cost 6-9 ms a frame, where
// a fill of the same pixels takes a fraction of a millisecond. Opaque over anything, blending
// gives the fill's colour exactly.
void Renderer::fillSolid(const SDL_Rect& rect, SDL_Color color) {
    flush();
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(m_renderer, color.r, color.g, color.b, color.a);
    SDL_RenderFillRect(m_renderer, &rect);
    ++m_drawCalls;
}

void Renderer::triangles(const Vec2* points, int count, Color color, BlendMode mode) {
    if (count < 3 || color.a <= 0) return;
    if (mode == BlendMode::Multiply) color = {color.r * color.a, color.g * color.a, color.b * color.a, color.a};
    const SDL_Color c{toByte(color.r), toByte(color.g), toByte(color.b), toByte(color.a)};
    const int n = count - count % 3;
    m_shapeVerts.resize(size_t(n));
    m_shapeIndices.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        const Vec2 p = toOutput(points[i]);
        m_shapeVerts[size_t(i)] = SDL_Vertex{{p.x, p.y}, c, {0, 0}};
        m_shapeIndices[size_t(i)] = i;
    }
    SDL_Rect solid{};
    if (m_software && mode == BlendMode::Normal && c.a == 255 && wholePixelRect(m_shapeVerts.data(), n, solid)) {
        if (record(nullptr, 0, mode, m_shapeVerts.data(), n, m_shapeIndices.data(), n)) m_rec.prims.back().solid = solid;
        return;
    }
    if (m_preparedOn && mode == BlendMode::Normal) {
        SDL_Texture* copy = nullptr;
        uint64_t copySerial = 0;
        if (prepareShape(c, n, copy, copySerial)) {
            record(copy, copySerial, mode, m_copyVerts.data(), int(m_copyVerts.size()), m_copyIndices.data(),
                   int(m_copyIndices.size()), &m_copyAt);
            return;
        }
    }
    record(nullptr, 0, mode, m_shapeVerts.data(), n, m_shapeIndices.data(), n);
}

void Renderer::pushClip(Bounds content) {
    if (!m_clips.empty()) {
        const Bounds& t = m_clips.back();
        content = {std::max(content.xMin, t.xMin), std::max(content.yMin, t.yMin),
                   std::min(content.xMax, t.xMax), std::min(content.yMax, t.yMax)};
        if (content.xMax < content.xMin) content.xMax = content.xMin;
        if (content.yMax < content.yMin) content.yMax = content.yMin;
    }
    m_clips.push_back(content);
    const Vec2 a = toOutput({content.xMin, content.yMin}), z = toOutput({content.xMax, content.yMax});
    const SDL_Rect view{m_box.x, m_box.y, m_box.w, m_box.h};
    const int x0 = std::max(view.x, int(std::floor(a.x))), y0 = std::max(view.y, int(std::floor(a.y)));
    const int x1 = std::min(view.x + view.w, int(std::ceil(z.x))), y1 = std::min(view.y + view.h, int(std::ceil(z.y)));
    m_rec.clips.push_back(SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)});
    m_clipIds.push_back(int(m_rec.clips.size()) - 1);
}

void Renderer::popClip() {
    if (!m_clips.empty()) m_clips.pop_back();
    if (!m_clipIds.empty()) m_clipIds.pop_back();
}

}  // namespace pf
