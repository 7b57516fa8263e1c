#pragma once

// A small program on the graphics library that exercises what the show's
// programs use: mode, primitives, text, ramps and fades.
int RunTestcard();
