#include "main/run_list.h"

#include "graphics/bgi.h"
#include "graphics/mode.h"
#include "graphics/palette.h"
#include "graphics/timer_fade.h"
#include "main/boot_screen.h"
#include "main/dragon_scroll.h"
#include "main/hide_cursor.h"
#include "main/logo_spin.h"
#include "main/picture_roll.h"
#include "main/title_card.h"
#include "main/vector_scene1.h"
#include "main/vector_scene2.h"
#include "main/vector_scene3.h"
#include "main/warp_scenes.h"
#include "main/working_palette.h"
#include "dos/program.h"

namespace kambrel {

using dos::PlayScene;
using dos::StartProgram;
using graphics::ClearDevice;
using graphics::CloseGraph;
using graphics::OpenGraphics;
using enum title::CardEdge;
using title::ShowTitleCard;

namespace {

// A fresh graphics mode with every colour black.
void BlackGraphics() {
  OpenGraphics();
  graphics::BlackPalette();
}

// Text mode with no cursor blinking until the next program sets its mode.
void QuietText() {
  CloseGraph();
  HideCursor();
}

void Warp(const warp::Config& member) { PlayScene<warp::WarpScene>(member.name, member); }

}  // namespace

// Child programs are started by DOS file name; one that is missing or fails
// is passed over and its exit code is never looked at. Each child sets its
// own mode.
int RunKambrel() {
  PlayScene<boot::BootScene>("BootScreen");
  StartProgram("PLAY.EXE", " DRUMDEMO.MOD");  // returns at once; the music plays on

  OpenGraphics();
  PlayScene<logo::LogoSpinScene>("LogoSpin");
  StartProgram("ROCKET.EXE", "");  // from our graphics mode: it sets its own
  QuietText();

  BlackGraphics();
  ShowTitleCard("KAMBREL.WUX", kBlack, kBlack);
  QuietText();
  StartProgram("INTRO.EXE", "");

  BlackGraphics();
  ShowTitleCard("VECTORS.WUX", kBlack, kWhite);
  ClearDevice();
  PlayScene<diamond::DiamondScene>("VectorScene1");
  PlayScene<vessel::VesselScene>("VectorScene2");
  PlayScene<star_ball::StarBallScene>("VectorScene3");
  ShowTitleCard("PLASMAP.WUX", kWhite, kWhite);
  Warp(warp::kWarpFull);
  Warp(warp::kWarpAlternate);
  Warp(warp::kWarpInterlaced);
  Warp(warp::kWarpPlasma);
  Warp(warp::kWarpCoarse);
  ShowTitleCard("SCROLLS.WUX", kBlack, kWhite);
  PlayScene<dragon::DragonScene>("DragonScroll");
  CloseGraph();  // a new mode set undoes the scroller's register changes
  BlackGraphics();
  PlayScene<roll::RollScene>("PictureRoll");
  ClearDevice();  // the roll ends white: fall to the last picture palette's colour 0
  graphics::FallFromWhite(WorkingPalette());
  graphics::WaitForTimerFade();
  QuietText();

  StartProgram("ORBLET1.EXE", "");
  HideCursor();
  StartProgram("ORBLET2.EXE", "");
  HideCursor();
  StartProgram("ORBLET3.EXE", "");
  HideCursor();

  BlackGraphics();
  ShowTitleCard("SHADEBBS.WUX", kBlack, kBlack);
  QuietText();
  StartProgram("GLOWDAB.EXE", "");
  HideCursor();

  BlackGraphics();
  ShowTitleCard("SURFACE.WUX", kBlack, kBlack);
  StartProgram("GRAFA2.EXE", "");  // straight from the card's graphics mode
  HideCursor();
  StartProgram("GRAFA3.EXE", "");
  HideCursor();
  StartProgram("GRAFA8.EXE", "");
  HideCursor();
  StartProgram("GRAFA9.EXE", "");

  CloseGraph();
  BlackGraphics();
  ShowTitleCard("THEEND.WUX", kBlack, kBlack);
  QuietText();
  StartProgram("FINROLL.EXE", "");

  StartProgram("PLAY.EXE", "");  // stops the music and leaves
  return 0;
}

}  // namespace kambrel
