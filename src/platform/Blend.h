#pragma once
#include <SDL.h>

namespace pf {

// Blends n pixels of a picture (ARGB8888, straight alpha) over n output pixels of four bytes with
// the same colour places, giving the very bytes SDL's software blit gives on x86-64: a clear
// pixel leaves the output as it was, an opaque one replaces it, and any other makes each colour
// (s * a >> 8) + (d * (255 - a) >> 8) and the fourth byte (a * 255 >> 8) + (d * (255 - a) >> 8).
// Four pixels at a time where SDL takes them one by one.
void blendOver(const Uint32* src, Uint32* dst, int n);

// Whether blendOver() gives the bytes SDL's own software renderer gives when it copies a picture
// with blending onto a surface of `dstFormat`, tried on a small picture of every alpha: SDL picks
// its blit by machine and format, so another SDL or another machine may blend otherwise.
bool blendsAsSdl(Uint32 dstFormat);

}  // namespace pf
