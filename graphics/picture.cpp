#include "graphics/picture.h"

#include "graphics/mode.h"
#include "graphics/wux_decode.h"
#include "dos/console.h"
#include "dos/file.h"
#include "dos/heap.h"
#include "dos/ports.h"
#include "dos/program.h"

namespace graphics {
namespace {

const char kDispatchFailure[] = "I/O error or File not WUX01,WUX03 or WUX04 !";

// A DOS file as the decoder's source: literal stretches land on the screen
// in single reads, the run table comes from the DOS heap.
class DosFileSource : public WuxSource {
 public:
  explicit DosFileSource(dos::DosFile& file) : file_(file) {}
  bool Read(void* into, std::uint32_t bytes) override { return file_.ReadSome(into, bytes) == bytes; }
  std::uint32_t ReadSome(void* into, std::uint32_t bytes) override { return file_.ReadSome(into, bytes); }
  void* TakeTable(std::uint32_t bytes) override {
    if (dos::MaxAvail() < bytes) return nullptr;
    return dos::GetMem(bytes);
  }
  void GiveTable(void* block, std::uint32_t bytes) override { dos::FreeMem(block, bytes); }
  void Filled(std::uint32_t bytes) override { dos::ChargeVideo(bytes); }

 private:
  dos::DosFile& file_;
};

[[noreturn]] void Fail(const std::string& line, bool close_graph) {
  if (close_graph) CloseGraph();
  dos::WriteLn(line);
  dos::Halt(1);
}

// Opens `name`, decodes it onto the screen and maps every failure to the
// reader's line and exit. The WUX01 and WUX03 readers end the graphics mode
// before their lines; the WUX04 reader does not and names no file.
void ReadVariant(WuxVariant variant, Palette& palette, const std::string& name) {
  const bool close_graph = variant != WuxVariant::k04;
  dos::DosFile file;
  if (!file.Open(name)) Fail(close_graph ? name + " not found !" : "File not found !", close_graph);
  DosFileSource source(file);
  const WuxDecoded d = DecodeWux(variant, source, palette, Screen().pixels);
  switch (d.status) {
    case WuxStatus::kOk:
    case WuxStatus::kEndedEarly:  // keep what was decoded; the rest of the screen stays as it was
      break;
    case WuxStatus::kWrongType:
      file.Close();
      Fail(close_graph ? name + " isn't " + WuxMagic(variant) + " type !" : "File isn't WUX04 type !", close_graph);
    case WuxStatus::kNoMemory:
      file.Close();
      Fail("Not enough memory !", true);
    case WuxStatus::kTruncated: file.Close(); dos::RunError(100);
  }
  file.Close();
}

}  // namespace

void ReadPicture(Palette& palette, const std::string& name) {
  std::uint8_t magic[5];
  {
    dos::DosFile file;
    if (!file.Open(name)) Fail(kDispatchFailure, false);
    file.Read(magic, 5);  // a shorter file: run-time error 100
  }
  WuxVariant variant;
  if (!WuxVariantOf(magic, &variant)) Fail(kDispatchFailure, false);
  ReadVariant(variant, palette, name);
}

void ReadWux01(Palette& palette, const std::string& name) { ReadVariant(WuxVariant::k01, palette, name); }
void ReadWux03(Palette& palette, const std::string& name) { ReadVariant(WuxVariant::k03, palette, name); }
void ReadWux04(Palette& palette, const std::string& name) { ReadVariant(WuxVariant::k04, palette, name); }

}  // namespace graphics
