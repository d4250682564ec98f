#pragma once

// The glyph hinting that text drawn into pictures gets from the system's font engine when Qt's
// high-DPI scaling is off. Qt changes its default once scaling is on (unhinted glyphs on
// Linux, another font engine on Windows); a picture that must look the same in every process
// asks for this hinting by name.

namespace platform::font_hinting {

enum class Hinting {
    full,    // every glyph fitted to the pixel grid (the GDI font engine of Windows)
    slight,  // fitted vertically only (fontconfig's default on Linux)
};

Hinting unscaled();

}  // namespace platform::font_hinting
