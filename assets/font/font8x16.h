#pragma once

// 8x16 text-mode glyphs in code page 437 order, as the VGA character
// generator holds them: one byte per scan line, top line first, bit 7 is the
// leftmost pixel. The data is generated at build time from a console font.
extern const unsigned char kFont8x16[256][16];
