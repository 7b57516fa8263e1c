/*
 * Keeps the library's driver, mode and colour state in one record tied to the running program, and
 * draws into video memory as one byte per pixel, 320 to a row. Set-up goes InstallUserDriver,
 * RegisterBgiDriver, then InitGraph, and each step leaves a code that GraphResult hands out once.
 * Every primitive clips through Plot or Span and charges its work to the clock: interiors in the
 * fill colour, outlines and lines in the drawing colour.
 */
#include "graphics/bgi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/palette.h"
#include "dos/clock.h"
#include "dos/ports.h"
#include "dos/trace.h"
#include "dos/program_state.h"
#include "dos/video_bios.h"

namespace graphics {
namespace {

// The library's own state: it belongs to the program, not to the machine.
struct LibraryState {
  int result = 0;
  DetectProc detect = nullptr;
  bool registered = false;
  bool graphics_on = false;
  dos::VideoMode saved_mode = dos::VideoMode::kText80x25;
  std::uint8_t colour = 15;
  std::uint8_t fill_colour = 15;
  int fill_pattern = 1;
} g;
const dos::PerProgram kLibraryPerProgram(g);

constexpr int kGrInvalidDriver = -4;
constexpr int kGrNotDetected = -2;

// Pixels off the screen are dropped, so callers may pass points beyond 0..319 and 0..199.
void Plot(int x, int y, std::uint8_t colour) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
  dos::VideoMemory()[y * kScreenWidth + x] = colour;
}

// A span wholly off the screen writes and charges nothing.
void Span(int y, int x1, int x2, std::uint8_t colour) {
  if (y < 0 || y >= kScreenHeight) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, kScreenWidth - 1);
  if (x1 > x2) return;
  std::memset(dos::VideoMemory() + y * kScreenWidth + x1, colour, static_cast<std::size_t>(x2 - x1 + 1));
  dos::Charge(dos::Work::kSpanSetup);
  dos::Charge(dos::Work::kVideoByte, x2 - x1 + 1);
}

// Pattern 0 fills in colour 0 whatever the fill colour; any other pattern fills solid.
std::uint8_t FillColour() { return g.fill_pattern == 0 ? 0 : g.fill_colour; }

}  // namespace

int InstallUserDriver(const char* name, DetectProc detect) {
  // Only the name VGA256 with a detect procedure is accepted; a refusal keeps any procedure
  // installed earlier.
  if (!name || std::strcmp(name, "VGA256") != 0 || !detect) {
    g.result = kGrInvalidDriver;
    return kGrInvalidDriver;
  }
  g.detect = detect;
  g.result = 0;
  return 10;  // the first user driver number
}

int RegisterBgiDriver() {
  g.registered = true;
  return 10;
}

void InitGraph() {
  // Needs an installed procedure that answers 1 and a registered driver; otherwise the mode is not
  // touched.
  if (!g.detect || !g.registered || g.detect() != 1) {
    g.result = kGrNotDetected;
    return;
  }
  // The mode is saved only when graphics is off, so a second InitGraph keeps the text mode from
  // before the first.
  if (!g.graphics_on) g.saved_mode = dos::CurrentVideoMode();
  dos::Charge(dos::Work::kVideoByte, 65536);  // the mode set's clear of the 64 KB
  dos::SetVideoMode(dos::VideoMode::kGraphics320x200);
  g.graphics_on = true;
  g.colour = g.fill_colour = 15;
  g.fill_pattern = 1;
  g.result = 0;
  dos::Trace("mode_set", {{"mode", "320x200x256"}});
}

// Reading clears the code, so a second call after a failure returns 0.
int GraphResult() {
  const int r = g.result;
  g.result = 0;
  return r;
}

void bgi::RestoreTextMode() {
  dos::Charge(dos::Work::kVideoByte, 4000);  // the mode set's clear of the 80x25 cells
  dos::SetVideoMode(g.saved_mode);
  g.graphics_on = false;
  dos::Trace("mode_set", {{"mode", "text"}});
}

void ClearDevice() {
  std::memset(dos::VideoMemory(), 0, kFrameBytes);
  dos::ChargeVideo(kFrameBytes);
}

void SetColor(std::uint8_t colour) { g.colour = colour; }

void SetFillStyle(int pattern, std::uint8_t colour) {
  g.fill_pattern = pattern;
  g.fill_colour = colour;
}

void Line(int x1, int y1, int x2, int y2) {
  // Bresenham's line with dy kept negative, for all eight directions. From (0,0) to (3,1): dx 3,
  // dy -1, err starts at 2, and the pixels are (0,0), (1,0), (2,1), (3,1), the four the charge
  // counts.
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  dos::Charge(dos::Work::kPixelCall, std::max(dx, -dy) + 1);
  for (;;) {
    Plot(x1, y1, g.colour);
    if (x1 == x2 && y1 == y2) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

void FillEllipse(int cx, int cy, int rx, int ry) {
  rx = std::abs(rx);
  ry = std::abs(ry);
  // Spans of the filled interior, then the outline on top.
  for (int dy = -ry; dy <= ry; ++dy) {
    const double t = ry == 0 ? 0.0 : static_cast<double>(dy) / ry;
    // Rounded half-width of row dy: rx 4, ry 2, dy 1 give t 0.5 and floor(4*0.866+0.5) = 3, so
    // columns cx-3..cx+3. With ry 0 the single row gets the full rx.
    const int half = static_cast<int>(std::floor(rx * std::sqrt(std::max(0.0, 1.0 - t * t)) + 0.5));
    Span(cy + dy, cx - half, cx + half, FillColour());
  }
  // The outline is sampled at evenly spaced angles, at least 8, so neighbouring samples may land
  // on the same pixel.
  const int steps = std::max(8, 4 * (rx + ry));
  dos::Charge(dos::Work::kPixelCall, steps);
  for (int i = 0; i < steps; ++i) {
    const double a = 2.0 * M_PI * i / steps;
    Plot(cx + static_cast<int>(std::lround(rx * std::cos(a))), cy + static_cast<int>(std::lround(ry * std::sin(a))),
         g.colour);
  }
}

void FillPoly(int count, const Point* points) {
  if (count < 3) return;
  dos::Charge(dos::Work::kPolyCall);
  int top = points[0].y, bottom = points[0].y;
  for (int i = 1; i < count; ++i) {
    top = std::min(top, points[i].y);
    bottom = std::max(bottom, points[i].y);
  }
  top = std::max(top, 0);
  bottom = std::min(bottom, kScreenHeight - 1);
  // Even-odd scanline fill through pixel centres.
  for (int y = top; y <= bottom; ++y) {
    double xs[16];
    int n = 0;
    for (int i = 0; i < count && n < 16; ++i) {
      const Point& a = points[i];
      const Point& b = points[(i + 1) % count];
      // Half-open test: an edge counts from its lower y up to but not including its upper one, so
      // a shared vertex counts once and a horizontal edge never counts, which also keeps b.y - a.y
      // from being 0.
      if ((a.y <= y && b.y > y) || (b.y <= y && a.y > y))
        xs[n++] = a.x + static_cast<double>(y - a.y) * (b.x - a.x) / (b.y - a.y);
    }
    // Crossings pair up left to right, each span running from the first pixel centre at or after
    // the left one to the last at or before the right. Triangle (0,0), (10,0), (0,10) at row 5
    // gives crossings 0 and 5 and fills columns 0..5.
    std::sort(xs, xs + n);
    for (int i = 0; i + 1 < n; i += 2)
      Span(y, static_cast<int>(std::ceil(xs[i])), static_cast<int>(std::floor(xs[i + 1])), FillColour());
  }
  for (int i = 0; i < count; ++i)
    Line(points[i].x, points[i].y, points[(i + 1) % count].x, points[(i + 1) % count].y);
}

void SetRGBPalette(int index, int red, int green, int blue) {
  SetColour(static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
            static_cast<std::uint8_t>(blue));
}

}  // namespace graphics
