// A picture from outside (a promotion's download) as the game takes it and the software renderer
// draws it: taken by what its header declares, then read when a frame first needs it, its
// smoothed copies filtered from the file row by row. A broken or lying file is refused or draws
// nothing; it must not crash, read past a row or hang.
#include <algorithm>
#include <memory>
#include <string_view>

#include "fuzzWorld.h"
#include "platform/Display.h"
#include "platform/OutsidePicture.h"
#include "platform/Renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pf::Runtime& rt = fuzz::runtime();
    static const bool drawing = [&rt] {
        rt.setDrawEachFrame(true);
        return rt.renderer() != nullptr;
    }();
    if (!drawing) fuzz::fault("no renderer to draw with");
    const std::optional<pf::OutsidePicture> taken =
        pf::outsidePicture(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!taken) return 0;
    fuzz::check(taken->w > 0 && taken->h > 0 && taken->w <= pf::kMaxOutsidePictureSide &&
                    taken->h <= pf::kMaxOutsidePictureSide,
                "a picture from outside taken beyond the sides");
    const std::string path = fuzz::writeInput(std::string("promoimage") + taken->ext, data, size);
    // Not through the runtime's sheets, which keep a picture by its file name for the whole run.
    const std::shared_ptr<pf::Texture> texture = rt.renderer()->loadTexture(path);
    if (!texture) return 0;
    auto sheet = std::make_shared<pf::ImageSheet>();
    sheet->file = path;
    sheet->texture = texture;
    sheet->sheetWidth = float(texture->w);
    sheet->sheetHeight = float(texture->h);
    sheet->frames.push_back(pf::Bounds{0, 0, sheet->sheetWidth, sheet->sheetHeight});
    auto picture = pf::newImage(sheet, 1, sheet->sheetWidth, sheet->sheetHeight);
    picture->x = 512;
    picture->y = 371;
    // Fitted to the window as the promotion draws it, and smaller, as on its way in.
    const float fit = std::min(1024.f / sheet->sheetWidth, 742.f / sheet->sheetHeight);
    for (float scale : {0.6f * fit, fit}) {
        picture->xScale = picture->yScale = scale;
        rt.drawNow();
    }
    picture->removeSelf();
    return 0;
}
