#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/Display.h"

namespace pf {

class Renderer;

// A text broken into lines, measured in content units.
struct TextLayout {
    std::vector<std::string> lines;
    std::vector<float> lineWidths;
    float width = 0, height = 0, lineHeight = 0;
};

// Lines and sizes of a text; works without a renderer (only the font file is read).
TextLayout layoutText(const TextDef& def);
// White text on transparent pixels at `scale` output pixels per content unit, tinted when drawn.
std::shared_ptr<Texture> rasterText(const TextDef& def, const TextLayout& layout, float scale, Renderer& r);
// Closes every cached font (before TTF_Quit).
void closeFonts();

}  // namespace pf
