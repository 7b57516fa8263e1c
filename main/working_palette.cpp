/*
 * Keeps the one palette that WorkingPalette hands out by reference, registered through
 * dos::PerProgram.
 */
#include "main/working_palette.h"

#include "dos/program_state.h"

namespace kambrel {

namespace {

graphics::Palette g_palette{};
const dos::PerProgram kPalettePerProgram(g_palette);

}  // namespace

graphics::Palette& WorkingPalette() { return g_palette; }

}  // namespace kambrel
