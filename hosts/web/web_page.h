// The page's side of the browser host (hosts/web/page/show.js): what the
// module calls there, each a few lines of JavaScript in web_page.cpp. They
// hand the page the frames' sound and pictures, the x-ray panel's rows, the
// title, notices and errors, and ask it for keys, the pause and the flags of
// its address.
#pragma once

#include <emscripten.h>

#include <cstdint>

extern "C" {

// A frame's sound, `pairs` stereo pairs; `number` -1 for the mixer's tail after the last frame.
void web_packet(const std::int16_t* stereo, int pairs, double number, int hashed, unsigned h1, unsigned h2)
    EM_IMPORT(web_packet);
// A picture unlike the one handed over before.
void web_picture(const std::uint8_t* pixels, int width, int height, const std::uint8_t* palette, int border)
    EM_IMPORT(web_picture);
// Rows [first_row, first_row + rows) of the x-ray panel, RGBA bytes, `width` pixels a row.
void web_panel(const std::uint8_t* rgba, int width, int first_row, int rows) EM_IMPORT(web_panel);
double web_shown_fps() EM_IMPORT(web_shown_fps);  // pictures the page paints a second
int web_take_key() EM_IMPORT(web_take_key);       // the next key code for the program, -1 for none
void web_title(const char* program, const char* scene, int unseen) EM_IMPORT(web_title);
void web_notice(const char* text, int ms) EM_IMPORT(web_notice);
void web_hint() EM_IMPORT(web_hint);  // a scene waits for a key
void web_progress(int active, const char* heading, int to_go, const char* passing, double virtual_s)
    EM_IMPORT(web_progress);
int web_paused() EM_IMPORT(web_paused);
int web_flags() EM_IMPORT(web_flags);  // the tests' flags of the address (kFlag* in web_host.cpp)
void web_run_begins(const char* scene) EM_IMPORT(web_run_begins);
void web_bad_option(const char* text) EM_IMPORT(web_bad_option);
void web_scene_missing(const char* scene, const char* names) EM_IMPORT(web_scene_missing);
void web_shot(const char* stem, const std::uint8_t* pixels, int width, int height, const std::uint8_t* palette,
              const std::uint8_t* rgb, int wide_width, int wide_height) EM_IMPORT(web_shot);
// The scene a jump asked for, into `into` ("" for the start).
void web_jump_scene(char* into, int size) EM_IMPORT(web_jump_scene);
void web_ended(int code) EM_IMPORT(web_ended);

}  // extern "C"
