#include "main/run_list.h"

#include "graphics/bgi.h"
#include "graphics/mode.h"
#include "graphics/palette.h"
#include "main/boot_screen.h"
#include "main/dragon_scroll.h"
#include "main/hide_cursor.h"
#include "main/logo_spin.h"
#include "main/picture_roll.h"
#include "main/timer_fade.h"
#include "main/title_card.h"
#include "main/vector_scene1.h"
#include "main/vector_scene2.h"
#include "main/vector_scene3.h"
#include "main/warp_scenes.h"
#include "main/working_palette.h"
#include "dos/clock.h"
#include "dos/program.h"

using graphics::BlackPalette;
using graphics::ClearDevice;
using graphics::CloseGraph;
using graphics::OpenGraphics;
using platform::StartProgram;

// Child programs are started by DOS file name; one that is missing or fails
// is passed over and its exit code is never looked at. Before most starts the
// graphics mode is ended and the cursor hidden, so no cursor blinks between
// two graphics programs; each child sets its own mode.
int RunKambrel() {
  BootScreen();
  StartProgram("PLAY.EXE", " DRUMDEMO.MOD");  // returns at once; the music plays on

  OpenGraphics();
  LogoSpin();
  StartProgram("ROCKET.EXE", "");  // from our graphics mode: it sets its own
  CloseGraph();
  HideCursor();

  OpenGraphics();
  BlackPalette();
  ShowTitleCard("KAMBREL.WUX", false, false);
  CloseGraph();
  HideCursor();
  StartProgram("INTRO.EXE", "");

  OpenGraphics();
  BlackPalette();
  ShowTitleCard("VECTORS.WUX", false, true);  // ends white
  ClearDevice();
  VectorScene1();
  VectorScene2();
  VectorScene3();
  ShowTitleCard("PLASMAP.WUX", true, true);  // from white to white
  WarpFull();
  WarpAlternate();
  WarpInterlaced();
  WarpPlasma();
  WarpCoarse();
  ShowTitleCard("SCROLLS.WUX", false, true);
  DragonScroll();
  CloseGraph();  // a new mode set undoes the scroller's register changes
  OpenGraphics();
  BlackPalette();
  PictureRoll();

  // The screen is white: fall to the last picture palette's colour 0.
  ClearDevice();
  timer_fade::FallFromWhite(WorkingPalette());
  while (!timer_fade::FadeDone()) platform::Idle();
  timer_fade::StopTimerFade();
  CloseGraph();
  HideCursor();

  StartProgram("ORBLET1.EXE", "");
  HideCursor();
  StartProgram("ORBLET2.EXE", "");
  HideCursor();
  StartProgram("ORBLET3.EXE", "");
  HideCursor();

  OpenGraphics();
  BlackPalette();
  ShowTitleCard("SHADEBBS.WUX", false, false);
  CloseGraph();
  HideCursor();
  StartProgram("GLOWDAB.EXE", "");
  HideCursor();

  OpenGraphics();
  BlackPalette();
  ShowTitleCard("SURFACE.WUX", false, false);
  StartProgram("GRAFA2.EXE", "");  // straight from the card's graphics mode
  HideCursor();
  StartProgram("GRAFA3.EXE", "");
  HideCursor();
  StartProgram("GRAFA8.EXE", "");
  HideCursor();
  StartProgram("GRAFA9.EXE", "");

  CloseGraph();
  OpenGraphics();
  BlackPalette();
  ShowTitleCard("THEEND.WUX", false, false);
  CloseGraph();
  HideCursor();
  StartProgram("FINROLL.EXE", "");

  StartProgram("PLAY.EXE", "");  // stops the music and leaves
  return 0;
}
