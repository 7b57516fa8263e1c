// The page's side, as JavaScript (web_page.h).
#include "hosts/web/web_page.h"

#include <emscripten.h>

// HEAP16 is indexed in 16-bit samples, so the byte address is halved; a pair is left and right,
// hence 2 * pairs samples. subarray is a view on the module's memory, not a copy. The >>> 0 makes
// h1 and h2 unsigned on the JavaScript side.
EM_JS(void, web_packet, (const std::int16_t* stereo, int pairs, double number, int hashed, unsigned h1, unsigned h2), {
  Module.kambrelPacket(HEAP16.subarray(stereo >> 1, (stereo >> 1) + 2 * pairs), number, hashed, h1 >>> 0, h2 >>> 0);
});
// Views, not copies: width * height bytes, one a pixel, and a palette of a fixed 768 bytes.
EM_JS(void, web_picture, (const std::uint8_t* pixels, int width, int height, const std::uint8_t* palette, int border), {
  Module.kambrelPicture(HEAPU8.subarray(pixels, pixels + width * height), width, height,
                        HEAPU8.subarray(palette, palette + 768), border);
});
// Only the asked rows cross, at 4 bytes a pixel: width 320, first_row 2 and rows 3 are bytes 2560
// up to 6400 of the RGBA buffer.
EM_JS(void, web_panel, (const std::uint8_t* rgba, int width, int first_row, int rows), {
  Module.kambrelPanel(HEAPU8.subarray(rgba + 4 * width * first_row, rgba + 4 * width * (first_row + rows)), width,
                      first_row, rows);
});
EM_JS(double, web_shown_fps, (), { return Module.kambrelShownFps(); });
EM_JS(int, web_take_key, (), { return Module.kambrelTakeKey(); });
// UTF8ToString reads each C string out of the module's memory, and unseen reaches the page as a
// boolean.
EM_JS(void, web_title, (const char* program, const char* scene, int unseen), {
  Module.kambrelTitle(UTF8ToString(program), UTF8ToString(scene), unseen !== 0);
});
EM_JS(void, web_notice, (const char* text, int ms), { Module.kambrelNotice(UTF8ToString(text), ms); });
EM_JS(void, web_hint, (), { Module.kambrelHint(); });
EM_JS(void, web_progress, (int active, const char* heading, int to_go, const char* passing, double virtual_s), {
  Module.kambrelProgress(active !== 0, UTF8ToString(heading), to_go, UTF8ToString(passing), virtual_s);
});
EM_JS(int, web_paused, (), { return Module.kambrelPaused() ? 1 : 0; });
EM_JS(int, web_flags, (), { return Module.kambrelFlags(); });
EM_JS(void, web_run_begins, (const char* scene), { Module.kambrelRunBegins(UTF8ToString(scene)); });
EM_JS(void, web_bad_option, (const char* text), { Module.kambrelBadOption(UTF8ToString(text)); });
EM_JS(void, web_scene_missing, (const char* scene, const char* names), {
  Module.kambrelSceneMissing(UTF8ToString(scene), UTF8ToString(names));
});
// slice copies the bytes, unlike the views above, so the shot's pictures outlast later changes to
// the module's memory; the wide picture is 3 bytes a pixel.
EM_JS(void, web_shot, (const char* stem, const std::uint8_t* pixels, int width, int height, const std::uint8_t* palette,
                       const std::uint8_t* rgb, int wide_width, int wide_height), {
  Module.kambrelShot(UTF8ToString(stem), HEAPU8.slice(pixels, pixels + width * height), width, height,
                     HEAPU8.slice(palette, palette + 768), HEAPU8.slice(rgb, rgb + 3 * wide_width * wide_height),
                     wide_width, wide_height);
});
// The scene a jump asked for, into `into` ("" for the start). Strings come
// this way, on the program's own stack: an export called with one while the
// program sleeps would build it where the sleeping program's stack lies.
EM_JS(void, web_jump_scene, (char* into, int size), { stringToUTF8(Module.kambrelJumpScene(), into, size); });
EM_JS(void, web_ended, (int code), { Module.kambrelEnded(code); });
