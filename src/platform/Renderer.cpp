#include "platform/Renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>

namespace pf {

Texture::~Texture() {
    if (sdl) SDL_DestroyTexture(sdl);
}

namespace {
Uint8 toByte(float v) { return Uint8(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); }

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
    r->m_multiply = probeMultiply(r->m_renderer);
    r->updateMapping();
    return r;
}

std::unique_ptr<Renderer> Renderer::createWindow(const std::string& title, int w, int h, bool fullscreen) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    std::unique_ptr<Renderer> r(new Renderer());
    r->m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!r->m_window) return nullptr;
    r->m_renderer = SDL_CreateRenderer(r->m_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r->m_renderer) {
        r->m_renderer = SDL_CreateRenderer(r->m_window, -1, SDL_RENDERER_SOFTWARE);
        r->m_software = true;
    }
    if (!r->m_renderer) return nullptr;
    r->m_multiply = probeMultiply(r->m_renderer);
    r->updateMapping();
    return r;
}

Renderer::~Renderer() {
    for (auto& w : m_textures) {
        if (auto t = w.lock()) {
            if (t->sdl) SDL_DestroyTexture(t->sdl);
            t->sdl = nullptr;
        }
    }
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_surface) SDL_FreeSurface(m_surface);
    if (m_window) SDL_DestroyWindow(m_window);
}

std::shared_ptr<Texture> Renderer::textureFromSurface(SDL_Surface* surface, const std::string& name) {
    if (!surface) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(m_renderer, surface);
    if (!t) return nullptr;
    auto tex = std::make_shared<Texture>();
    tex->sdl = t;
    tex->w = surface->w;
    tex->h = surface->h;
    tex->path = name;
    std::erase_if(m_textures, [](const std::weak_ptr<Texture>& w) { return w.expired(); });
    m_textures.push_back(tex);
    return tex;
}

std::shared_ptr<Texture> Renderer::loadTexture(const std::string& path) {
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) return nullptr;
    auto tex = textureFromSurface(s, path);
    SDL_FreeSurface(s);
    return tex;
}

std::shared_ptr<Texture> Renderer::maskedTexture(const Texture& picture, const std::string& maskPath, Bounds src) {
    SDL_Surface* rawPic = IMG_Load(picture.path.c_str());
    SDL_Surface* rawMask = IMG_Load(maskPath.c_str());
    SDL_Surface* pic = rawPic ? SDL_ConvertSurfaceFormat(rawPic, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    SDL_Surface* mask = rawMask ? SDL_ConvertSurfaceFormat(rawMask, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    SDL_FreeSurface(rawPic);
    SDL_FreeSurface(rawMask);
    std::shared_ptr<Texture> out;
    const int x0 = std::max(0, int(std::lround(src.xMin))), y0 = std::max(0, int(std::lround(src.yMin)));
    const int fw = pic ? std::min(pic->w - x0, int(std::lround(src.width()))) : 0;
    const int fh = pic ? std::min(pic->h - y0, int(std::lround(src.height()))) : 0;
    SDL_Surface* frame = fw > 0 && fh > 0 ? SDL_CreateRGBSurfaceWithFormat(0, fw, fh, 32, SDL_PIXELFORMAT_RGBA32) : nullptr;
    if (frame && mask && mask->w > 0 && mask->h > 0) {
        SDL_LockSurface(pic);
        SDL_LockSurface(mask);
        SDL_LockSurface(frame);
        // The mask covers the frame; sampled bilinearly so a small mask keeps soft edges.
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
        SDL_UnlockSurface(frame);
        SDL_UnlockSurface(mask);
        SDL_UnlockSurface(pic);
        out = textureFromSurface(frame, picture.path + "#mask");
    }
    SDL_FreeSurface(frame);
    SDL_FreeSurface(pic);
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

void Renderer::updateMapping() {
    int ow = 0, oh = 0;
    outputSize(ow, oh);
    const float sw = std::max(1.f, m_metrics.screenW), sh = std::max(1.f, m_metrics.screenH);
    m_scale = std::min(float(ow) / sw, float(oh) / sh);
    if (m_scale <= 0) m_scale = 1;
    m_offX = (float(ow) - sw * m_scale) / 2;
    m_offY = (float(oh) - sh * m_scale) / 2;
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
    return {(px - m_offX) / m_scale + m_originX, (py - m_offY) / m_scale + m_originY};
}

void Renderer::render(const Group& root) {
    updateMapping();
    m_clips.clear();
    SDL_RenderSetClipRect(m_renderer, nullptr);
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    m_drawCalls = 0;
    root.draw(*this, Affine{}, 1.f);
    flush();
    m_lastDrawCalls = m_drawCalls;
}

void Renderer::present() { SDL_RenderPresent(m_renderer); }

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
    SDL_RenderGeometry(m_renderer, m_batchTex, m_verts.data(), int(m_verts.size()), m_indices.data(),
                       int(m_indices.size()));
    ++m_drawCalls;
    m_verts.clear();
    m_indices.clear();
}

void Renderer::quad(const Texture* tex, Bounds src, const Vec2 corners[4], Color tint, BlendMode mode) {
    if (!tex || !tex->sdl || tint.a <= 0) return;
    prepare(tex->sdl, mode);
    if (mode == BlendMode::Multiply) tint = {tint.r * tint.a, tint.g * tint.a, tint.b * tint.a, tint.a};
    const SDL_Color c{toByte(tint.r), toByte(tint.g), toByte(tint.b), toByte(tint.a)};
    const float iw = 1.f / float(std::max(1, tex->w)), ih = 1.f / float(std::max(1, tex->h));
    const SDL_FPoint uv[4] = {{src.xMin * iw, src.yMin * ih}, {src.xMax * iw, src.yMin * ih},
                              {src.xMax * iw, src.yMax * ih}, {src.xMin * iw, src.yMax * ih}};
    const int base = int(m_verts.size());
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = toOutput(corners[i]);
        m_verts.push_back(SDL_Vertex{{p.x, p.y}, c, uv[i]});
    }
    m_indices.insert(m_indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void Renderer::triangles(const Vec2* points, int count, Color color, BlendMode mode) {
    if (count < 3 || color.a <= 0) return;
    prepare(nullptr, mode);
    if (mode == BlendMode::Multiply) color = {color.r * color.a, color.g * color.a, color.b * color.a, color.a};
    const SDL_Color c{toByte(color.r), toByte(color.g), toByte(color.b), toByte(color.a)};
    const int base = int(m_verts.size());
    for (int i = 0; i < count - count % 3; ++i) {
        const Vec2 p = toOutput(points[i]);
        m_verts.push_back(SDL_Vertex{{p.x, p.y}, c, {0, 0}});
        m_indices.push_back(base + i);
    }
}

void Renderer::applyClip() {
    if (m_clips.empty()) {
        SDL_RenderSetClipRect(m_renderer, nullptr);
        return;
    }
    const Bounds& b = m_clips.back();
    const Vec2 a = toOutput({b.xMin, b.yMin}), z = toOutput({b.xMax, b.yMax});
    SDL_Rect r{int(std::floor(a.x)), int(std::floor(a.y)), 0, 0};
    r.w = std::max(0, int(std::ceil(z.x)) - r.x);
    r.h = std::max(0, int(std::ceil(z.y)) - r.y);
    SDL_RenderSetClipRect(m_renderer, &r);
}

void Renderer::pushClip(Bounds content) {
    flush();
    if (!m_clips.empty()) {
        const Bounds& t = m_clips.back();
        content = {std::max(content.xMin, t.xMin), std::max(content.yMin, t.yMin),
                   std::min(content.xMax, t.xMax), std::min(content.yMax, t.yMax)};
        if (content.xMax < content.xMin) content.xMax = content.xMin;
        if (content.yMax < content.yMin) content.yMax = content.yMin;
    }
    m_clips.push_back(content);
    applyClip();
}

void Renderer::popClip() {
    flush();
    if (!m_clips.empty()) m_clips.pop_back();
    applyClip();
}

}  // namespace pf
