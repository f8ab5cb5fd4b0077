// The runtime's picture sheets: one per file, shared by every image cut from it, with the
// high-resolution variant where the screen asks for it.
#include <SDL_image.h>

#include <cstdio>

#include "platform/OutsidePicture.h"
#include "platform/Renderer.h"
#include "platform/Runtime.h"
#include "platform/Storage.h"
#include "platform/WindowPlace.h"

namespace pf {

bool Runtime::useHighRes() const {
    // The scale on screen now: a window made larger or fullscreen may want the @2x pictures that
    // its launch size did not.
    return useHighResAt(m_renderer ? m_renderer->letterbox().scale : m_metrics.scale);
}

bool Runtime::useHighResAt(float scale) const {
    const float threshold = m_def.device.platformName == "Android" ? 1.5f : 2.f;
    return scale >= threshold - 1e-4f;
}

std::string Runtime::sheetPicturePath(const std::string& file, bool highRes) const {
    const std::string path = resourcePath(file);
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (!highRes || dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    const std::string hi = path.substr(0, dot) + "@2x" + path.substr(dot);
    return Storage::exists(hi) ? hi : path;
}

// Started before the window opens, which spends most of its time waiting for the window system;
// the window's scale is not known yet, so the @2x rule is taken at the size the window is asked
// to open with. A wrong guess (a fullscreen start, a smaller screen) only leaves the frame to
// read the file itself.
void Runtime::readFirstFramePictures() {
    if (m_def.headless || m_def.firstFramePictures.empty()) return;
    int w = m_def.windowW, h = m_def.windowH;
    if (m_def.rememberWindow && !m_def.windowChosen)
        if (auto stored = Storage::readJson(windowPlaceFile()); stored)
            if (auto place = WindowPlace::fromJson(*stored); place && !place->fullscreen) {
                w = place->rect.w;
                h = place->rect.h;
            }
    const bool high = useHighResAt(ScreenMetrics::forWindow(w, h, 1).scale);
    std::vector<std::string> paths;
    for (const std::string& f : m_def.firstFramePictures) paths.push_back(sheetPicturePath(f, high));
    m_picturesAhead = std::make_unique<PicturesAhead>(std::move(paths));
}

void Runtime::matchSheetsToScale() {
    const bool high = useHighRes();
    if (high == m_sheetsHighRes) return;
    m_sheetsHighRes = high;
    // Frames are in sheet units, so an image keeps its place and size on the other picture.
    for (auto& [key, sheet] : m_sheets)
        if (auto tex = loadSheetTexture(sheet->file)) sheet->texture = std::move(tex);
}

std::shared_ptr<Texture> Runtime::loadSheetTexture(const std::string& file) {
    if (!m_renderer) return nullptr;
    const std::string path = resourcePath(file);
    std::shared_ptr<Texture> tex;
    if (const std::string hi = sheetPicturePath(file, useHighRes()); hi != path) tex = m_renderer->loadTexture(hi);
    if (!tex) tex = m_renderer->loadTexture(path);
    if (!tex && m_def.debug) std::fprintf(stderr, "Missing picture %s\n", path.c_str());
    return tex;
}

SheetPtr Runtime::loadSheet(const SheetDef& def) {
    if (auto it = m_sheets.find(def.file); it != m_sheets.end()) return it->second;
    auto s = std::make_shared<ImageSheet>();
    s->file = def.file;
    const float fw = def.frameWidth > 0 ? def.frameWidth : def.sheetWidth;
    const float fh = def.frameHeight > 0 ? def.frameHeight : def.sheetHeight;
    s->sheetWidth = def.sheetWidth > 0 ? def.sheetWidth : fw;
    s->sheetHeight = def.sheetHeight > 0 ? def.sheetHeight : fh;
    const int cols = fw > 0 ? std::max(1, int(s->sheetWidth / fw + 1e-3f)) : 1;
    for (int i = 0; i < std::max(1, def.frameCount); ++i) {
        const float x0 = float(i % cols) * fw, y0 = float(i / cols) * fh;
        s->frames.push_back({x0, y0, x0 + fw, y0 + fh});
    }
    s->texture = loadSheetTexture(def.file);
    m_sheets[def.file] = s;
    return s;
}

SheetPtr Runtime::loadSheetWithFrames(const std::string& file, float w, float h, std::vector<Bounds> frames) {
    const std::string key = "frames:" + file;
    if (auto it = m_sheets.find(key); it != m_sheets.end()) return it->second;
    auto s = std::make_shared<ImageSheet>();
    s->file = file;
    s->sheetWidth = w;
    s->sheetHeight = h;
    s->frames = std::move(frames);
    s->texture = loadSheetTexture(file);
    m_sheets[key] = s;
    return s;
}

SheetPtr Runtime::loadPictureFile(const std::string& path) {
    SDL_Surface* s = decodePictureFile(path);
    if (!s) return nullptr;
    const float w = float(s->w), h = float(s->h);
    SDL_FreeSurface(s);
    if (w <= 0 || h <= 0) return nullptr;
    SheetDef def;
    def.file = path;
    def.frameWidth = def.sheetWidth = w;
    def.frameHeight = def.sheetHeight = h;
    return loadSheet(def);
}

// Sheets registered before there was anything to draw with get their pictures now.
void Runtime::reloadSheetTextures() {
    m_sheetsHighRes = useHighRes();
    for (auto& [key, sheet] : m_sheets)
        if (!sheet->texture) sheet->texture = loadSheetTexture(sheet->file);
}

}  // namespace pf
