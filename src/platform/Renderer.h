#pragma once
#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Display.h"
#include "platform/PicturesAhead.h"
#include "platform/Runtime.h"

namespace pf {

// A picture on the renderer. Owned by whoever loaded it (sheets, texts); freed with the
// renderer at the latest, after which it draws nothing.
struct Texture {
    // A picture from a file lets its pixels go while no frame reads them, and the renderer takes
    // them back from the file when one does (Renderer::ensurePixels); a made one keeps them.
    mutable SDL_Texture* sdl = nullptr;
    int w = 0, h = 0;       // pixels
    std::string path;       // the file it came from ("" for generated pictures)
    mutable bool fromFile = false;    // its pixels can be read again from `path`
    mutable uint64_t lastRead = 0;    // the renderer's frame that last drew or copied its pixels
    // Unique in the process: a picture freed and another made at the same address are told
    // apart when frames are compared.
    uint64_t serial;
    // Smoothed copies by drawn size, made by the software renderer (which samples nearest
    // pixel); owned by the texture, freed with the renderer at the latest.
    struct Scaled;
    std::unique_ptr<Scaled> scaled;
    // The region of an opaque picture from a file that can show, held instead of all of it while
    // it is drawn one output pixel per picture pixel (software renderer only; null for pictures
    // that can never be cropped). Freed with the renderer at the latest.
    struct Crop;
    std::unique_ptr<Crop> crop;
    Texture();  // out of line: Scaled is complete only in Renderer.cpp
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    ~Texture();
};

// Where the visible area of the metrics lands in an output of w x h pixels: as large as it fits,
// centred, the rest left to the bars.
struct Letterbox {
    float scale = 1;            // output pixels per content unit
    float offX = 0, offY = 0;   // output pixel of the visible area's top-left corner
    int x = 0, y = 0, w = 0, h = 0;  // the visible area in whole output pixels
    static Letterbox fit(int outW, int outH, const ScreenMetrics& m);
};

// The least window a player can drag the game's window down to, in window coordinates: half
// the content area.
constexpr int kLeastWindowW = 512, kLeastWindowH = 371;

// Draws the display tree with SDL_RenderGeometry, batching quads that share a texture and a
// blend mode. The visible content area (the screen metrics) is fitted into the output, and
// nothing is drawn outside it: the bars beside or above it stay black whatever the window's shape.
//
// A frame is first recorded (every quad and shape in output pixels) and compared with the frame
// on screen: an equal frame paints nothing, and a changed one paints only the rectangles where
// the two differ, while the output keeps its pixels between frames (the software renderers).
// Blending is what costs without a GPU; recording and comparing cost a small share of it.
class Renderer final : public DrawContext {
public:
    // Draws into a w x h pixel surface in memory: needs no display at all.
    static std::unique_ptr<Renderer> createSoftware(int w, int h);
    // A window drawn by the accelerated renderer (vsync, falling back to the software one) or by
    // SDL's software renderer straight into the window's pixels (no GL loaded at all).
    // x and y place it (SDL_WINDOWPOS_CENTERED by default).
    static std::unique_ptr<Renderer> createWindow(const std::string& title, int w, int h, bool fullscreen,
                                                  WindowRendering how = WindowRendering::Auto,
                                                  int x = SDL_WINDOWPOS_CENTERED, int y = SDL_WINDOWPOS_CENTERED);
    // Shrinks a window size (pixels) that the first display's usable area cannot hold.
    static void fitUsableArea(int& w, int& h);
    // The window's icon from a PNG; a missing file leaves the window manager's own.
    void setWindowIcon(const std::string& path);
    // Whether Auto picks the accelerated renderer: only with a GPU render node, since without
    // one GL is a software rasteriser that is slower to start and far bigger than SDL's own.
    static bool gpuPresent();
    ~Renderer() override;

    SDL_Renderer* sdl() const { return m_renderer; }
    SDL_Window* window() const { return m_window; }
    bool isSoftware() const { return m_software; }

    // Null when the file is missing or unreadable.
    std::shared_ptr<Texture> loadTexture(const std::string& path);
    std::shared_ptr<Texture> textureFromSurface(SDL_Surface* surface, const std::string& name);
    // One frame (`src`, in picture pixels) of the picture as its own texture, its alpha multiplied
    // by the mask's luminance x alpha, the mask stretched over the frame.
    std::shared_ptr<Texture> maskedTexture(const Texture& picture, const std::string& maskPath, Bounds src);
    // Pictures read ahead of the first frame, taken by the frames that first need the pixels of
    // those files instead of reading them; dropPicturesAhead() lets the rest go (waiting for
    // the reading to end).
    void usePicturesAhead(std::unique_ptr<PicturesAhead> ahead);
    void dropPicturesAhead();

    // The content area shown: the visible area of the metrics, fitted into the output.
    void setView(const ScreenMetrics& m);
    const Letterbox& letterbox() const { return m_box; }
    void outputSize(int& w, int& h) const;
    // Draws a tree where it differs from the frame drawn last; the frame stays until present()
    // or savePng(). False when nothing differed and nothing was painted.
    bool render(const Group& root);
    // The next render paints the whole output: its pixels were lost (a window uncovered).
    void invalidate() { m_invalid = true; }
    // Whether a changed frame paints only where it changed. On by default where the output keeps
    // its pixels (the software renderers); an accelerated back buffer is undefined after present.
    void setPartialRepaint(bool on) { m_partial = on && m_keepsPixels; }
    bool partialRepaint() const { return m_partial; }
    // Whether a frame whose first primitives (a backdrop) stayed the same for a few frames keeps
    // them composed in a picture of the output's size, so that a changed area starts from a copy
    // of it instead of blending them again. On with partial repaints; costs one output-sized
    // picture while a backdrop holds still.
    void setBackdropCache(bool on);
    // Primitives of the last render that came from the backdrop picture (0 when none did).
    size_t backdropPrimsLastFrame() const { return m_usedBackdrop; }
    // Output pixels the last render painted (0 when it painted nothing), in how many rectangles.
    long paintedPixelsLastFrame() const { return m_paintedPixels; }
    int paintedRectsLastFrame() const { return m_paintedRects; }
    // Shows what was painted since the last present. A software window uploads only those
    // rectangles of its pixels to the display (all of them after a resize or an uncovering,
    // none when nothing was painted); the accelerated renderer flips its whole back buffer.
    void present();
    // Window pixels uploaded by presents since the renderer was made, and the presents that
    // uploaded any (software window only).
    long long uploadedPixels() const { return m_uploadedPixels; }
    long uploads() const { return m_uploads; }
    // Whether something painted is not yet shown (a frame drawn for a screenshot).
    bool unpresented() const { return !m_unpresented.empty(); }
    bool savePng(const std::string& path);
    // Moves an axis-aligned quad (top-left, top-right, bottom-right, bottom-left, not mirrored,
    // in output pixels) onto the whole-pixel rectangle SDL's software renderer copies it to:
    // that renderer truncates the corner and the size, so the pixels drawn stay the same. Other
    // quads are left as they are.
    static void snapToSoftwareCopy(SDL_Vertex quad[4]);
    // A point of the window (SDL window coordinates) in content units.
    Vec2 windowToContent(float x, float y) const;

    void quad(const Texture* tex, Bounds src, const Vec2 corners[4], Color tint, BlendMode mode) override;
    void triangles(const Vec2* points, int count, Color color, BlendMode mode) override;
    void pushClip(Bounds content) override;
    void popClip() override;
    float pixelScale() const override { return m_box.scale; }
    void flush();

    int drawCallsLastFrame() const { return m_lastDrawCalls; }
    // Draw calls SDL refused since the renderer was made (each one loses its whole batch).
    int failedDraws() const { return m_failedDraws; }
    // Whether scaled pictures are drawn from copies filtered to their on-screen size (on by
    // default with the software renderer; the accelerated one filters by itself).
    void setFilteredScaling(bool on) { m_filtered = on; }
    bool filteredScaling() const { return m_filtered; }
    // Whether the software renderer draws a scaled, tinted or turned picture, or a shape, from a
    // copy made as it appears on screen (kept while frames draw it, within a memory budget): SDL
    // blends those pixel by pixel through slow general paths (a shape triangle by triangle), and
    // a plain copy the size of its rectangle through its fast one. On by default with the
    // software renderer.
    void setPreparedCopies(bool on);
    bool preparedCopies() const { return m_preparedOn; }
    // Prepared copies made since the renderer was made, and the bytes those kept now hold.
    long preparedCopiesMade() const { return m_preparedMade; }
    long preparedBytes() const { return m_preparedBytes; }
    // Bytes of picture held by the smoothed copies now.
    long smoothedCopyBytes() const;
    // Whether an opaque picture from a file drawn one output pixel per picture pixel, straight
    // and on whole pixels, with much of it outside the output (a background larger than the
    // window), is held as the region that shows, read from its file, instead of whole. On by
    // default; only the software renderer reads pictures so.
    void setVisibleCrops(bool on) { m_cropsOn = on; }
    // Bytes of picture held by such regions now.
    long croppedBytes() const;
    // Whether the software renderer blends prepared copies into its output itself, four pixels
    // at a time, rather than through SDL's blit, which takes them one by one: on by default, and
    // used only where the bytes are SDL's own (tried once per output format).
    void setOwnBlending(bool on) { m_ownBlendOn = on; }
    bool ownBlending();
    // Output pixels the last render blended itself.
    long ownBlendedPixelsLastFrame() const { return m_ownBlended; }

private:
    // One quad or shape of a recorded frame: its vertices and indices in the recording, the
    // output pixels it can touch and a hash of all that decides its pixels.
    struct Prim {
        SDL_Texture* tex = nullptr;
        uint64_t texSerial = 0;
        BlendMode mode = BlendMode::Normal;
        int clip = -1;  // into Recording::clips; -1 for none
        uint32_t v0 = 0, vn = 0, i0 = 0, in = 0;
        SDL_Rect box{};
        uint64_t key = 0;
        // An opaque plain rectangle on whole output pixels: filled, not blended (w > 0).
        SDL_Rect solid{};
        // A prepared copy's pieces: the output pixel its top-left pixel lands on.
        bool fromCopy = false;
        SDL_Point copyAt{};
    };
    struct Recording {
        std::vector<SDL_Vertex> verts;
        std::vector<int> indices;  // relative to the primitive's first vertex
        std::vector<Prim> prims;
        std::vector<SDL_Rect> clips;
        void clear() {
            verts.clear();
            indices.clear();
            prims.clear();
            clips.clear();
        }
    };
    Renderer() = default;
    // False when nothing of it can show (outside the view or its clip).
    bool record(SDL_Texture* tex, uint64_t texSerial, BlendMode mode, const SDL_Vertex* v, int nv, const int* idx,
                int ni, const SDL_Point* copyAt = nullptr);
    bool samePrim(const Prim& a, const Recording& ra, const Prim& b, const Recording& rb) const;
    void findDamage(std::vector<SDL_Rect>& out) const;
    void paint(const SDL_Rect& area, size_t from, size_t to, SDL_Texture* under);
    SDL_Surface* ownBlendTarget();
    bool blendCopy(const Prim& p, const SDL_Rect& clip, SDL_Surface* out);
    size_t unchangedPrefix() const;
    void chooseBackdrop(size_t unchanged);
    void dropBackdrop();
    void updateMapping();
    Vec2 toOutput(Vec2 p) const {
        return {(p.x - m_originX) * m_box.scale + m_box.offX, (p.y - m_originY) * m_box.scale + m_box.offY};
    }
    void prepare(SDL_Texture* tex, BlendMode mode);
    void fillSolid(const SDL_Rect& rect, SDL_Color color);
    SDL_BlendMode sdlBlend(BlendMode mode) const;
    SDL_Texture* scaledFor(const Texture& tex, Bounds src, const Vec2 corners[4]);
    // The crop of `tex` to draw the quad (output pixels) from, the quad then clipped to it; null
    // when the quad is not drawn so or the whole picture is to be drawn.
    SDL_Texture* croppedFor(const Texture& tex, Bounds src, SDL_Vertex corner[4], uint64_t& serial);
    SDL_Texture* cropOf(const Texture& tex, const SDL_Rect& region);
    // A quad as it appears on screen, in a picture of its (visible) bounding rectangle, drawn
    // untinted and unscaled. False when it is not worth one or the budget is spent.
    struct PreparedKey {
        const SDL_Texture* tex;
        uint64_t serial;
        int texW, texH;
        float uv[4];
        float rel[8];    // the corners relative to the whole pixel at the rectangle's top left
        int cut[4];      // the piece of the rectangle kept, relative to the same pixel
        uint32_t tint;
        bool operator==(const PreparedKey& o) const;
    };
    struct PreparedKeyHash {
        size_t operator()(const PreparedKey& k) const;
    };
    struct Prepared {
        SDL_Texture* texture = nullptr;
        uint64_t serial = 0;
        uint64_t lastFrame = 0;
        long bytes = 0;
        // The pieces of the copy holding any pixel that shows, in its pixels; empty for all of it.
        std::vector<SDL_Rect> pieces;
    };
    // Each puts the quads that draw the copy (output pixels) in m_copyVerts and m_copyIndices.
    bool prepareQuad(SDL_Texture* drawn, uint64_t serial, const SDL_Vertex corner[4], SDL_Texture*& outTex,
                     uint64_t& outSerial);
    struct PreparedShape {
        Prepared copy;
        std::vector<float> rel;  // the vertices relative to the rectangle's top-left pixel
        uint32_t color = 0;
        int cut[4] = {};
    };
    bool prepareShape(SDL_Color color, int n, SDL_Texture*& outTex, uint64_t& outSerial);
    bool makeCopy(int w, int h, const std::function<void(Uint8*, int)>& fill, Prepared& out);
    struct CopyBox {
        int ox, oy;          // the pixel at the copied bounds' top-left
        int cx0, cy0, cw, ch;  // the piece inside the output, in output pixels
    };
    bool copyBoxFor(float minX, float maxX, float minY, float maxY, CopyBox& box) const;
    void placeCopy(const Prepared& copy, const CopyBox& box);
    PreparedShape* findShape(SDL_Color color, int n, const CopyBox& box);
    bool makeRoomFor(long bytes);
    void dropPrepared(uint64_t unusedSince);
    SDL_Texture* filledTexture(int w, int h, const std::function<bool(SDL_Surface*)>& fill);
    void keep(const std::shared_ptr<Texture>& tex);  // listed for the sweeps and the renderer's end
    SDL_Texture* pixelsOf(SDL_Surface* surface);
    bool ensurePixels(const Texture& tex);
    SDL_Texture* direct(const Texture& tex) { return ensurePixels(tex) ? tex.sdl : nullptr; }
    void letUnreadPicturesGo();
    std::shared_ptr<Texture> adopt(SDL_Texture* t, int w, int h, const std::string& name);
    void keepFewSpareCopies();

    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Surface* m_surface = nullptr;
    bool m_software = false;
    bool m_windowPixels = false;  // SDL's software renderer drawing into the window's own pixels
    SDL_BlendMode m_multiply = SDL_BLENDMODE_MUL;

    ScreenMetrics m_metrics;
    Letterbox m_box;
    float m_originX = 0, m_originY = 0;

    std::vector<SDL_Vertex> m_verts, m_shapeVerts, m_copyVerts;
    std::vector<int> m_indices, m_shapeIndices, m_copyIndices;
    SDL_Texture* m_batchTex = nullptr;
    BlendMode m_batchMode = BlendMode::Normal;
    std::vector<Bounds> m_clips;     // content space, while recording
    std::vector<int> m_clipIds;      // the recording's clip rectangle of each level
    Recording m_rec, m_shown;        // the frame being recorded and the one in the output
    std::vector<SDL_Rect> m_damage;
    SDL_Texture* m_backdrop = nullptr;  // output-sized, or null
    Recording m_backdropRec;            // the primitives composed in it
    size_t m_backdropLen = 0;           // 0 while it holds no valid backdrop
    size_t m_usedBackdrop = 0;
    size_t m_prefixBefore = 0;          // primitives unchanged from the frame before, last frame
    bool m_backdropOn = true;
    bool m_invalid = true, m_partial = false, m_keepsPixels = false;
    int m_shownW = -1, m_shownH = -1;
    float m_shownMap[5] = {};        // scale, offsets and origin the shown frame was drawn with
    long m_paintedPixels = 0;
    int m_paintedRects = 0;
    std::vector<SDL_Rect> m_unpresented;  // painted since the last present, output pixels
    long long m_uploadedPixels = 0;
    long m_uploads = 0;
    int m_drawCalls = 0, m_lastDrawCalls = 0, m_failedDraws = 0;
    uint64_t m_frame = 0;  // frames rendered, for dropping smoothed copies no frame uses
    bool m_filtered = false;
    bool m_copiesMade = false;  // a smoothed copy was made in the frame being rendered
    bool m_cropsOn = true;
    std::vector<std::weak_ptr<Texture>> m_textures;
    std::unique_ptr<PicturesAhead> m_ahead;
    // The picture of `tex`'s file read ahead, when it was and has the texture's size.
    bool takeAhead(const Texture& tex, PicturesAhead::Picture& out);
    std::unordered_map<PreparedKey, Prepared, PreparedKeyHash> m_prepared;
    std::unordered_map<uint64_t, PreparedShape> m_preparedShapes;  // by a hash of the shape
    bool m_preparedOn = false;
    long m_preparedBytes = 0, m_preparedMade = 0;
    SDL_Point m_copyAt{};  // where placeCopy put the copy's top-left pixel
    bool m_ownBlendOn = true;
    Uint32 m_blendFormat = SDL_PIXELFORMAT_UNKNOWN;  // the output format tried, and its answer
    bool m_blendsAsSdl = false;
    long m_ownBlended = 0;
};

}  // namespace pf
