// The host options of the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/launch/help_text.h"
#include "hosts/launch/options.h"
#include "hosts/window/host_keys.h"

namespace hosts {
namespace {

// Builds an argv like main's, with a program name first and a trailing null, and returns whether
// ParseOptions accepted it.
bool Parse(std::vector<std::string> args, Options* out, std::string* error) {
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(args.size()), argv.data(), out, error);
}

// Without --record-size a recording defaults to 1600x1200.
TEST(HostOptions, RecordAndWindowOptions) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"--record", "show.mp4"}, &o, &error)) << error;
  EXPECT_EQ(o.record_path, "show.mp4");
  EXPECT_EQ(o.record_width, 1600);
  EXPECT_EQ(o.record_height, 1200);
  // Both the "--name=value" and the "--name value" forms are accepted.
  ASSERT_TRUE(Parse({"--record=a.mp4", "--record-size", "640x480", "--fullscreen", "--scale", "3"}, &o, &error));
  EXPECT_EQ(o.record_width, 640);
  EXPECT_EQ(o.record_height, 480);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_EQ(o.scale, 3);
  // The same Options is reused, yet an empty command line gives defaults again, so ParseOptions
  // resets every field rather than keeping earlier values.
  ASSERT_TRUE(Parse({}, &o, &error));
  EXPECT_EQ(o.scale, 0);
  EXPECT_FALSE(o.fullscreen);
  EXPECT_TRUE(o.record_path.empty());
}

TEST(HostOptions, SceneSelectAndRecordRate) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({}, &o, &error));
  EXPECT_TRUE(o.scene.empty());
  EXPECT_FALSE(o.list_scenes);
  EXPECT_EQ(o.record_rate, 0);  // the machine's own rate
  ASSERT_TRUE(Parse({"--scene", "TitleCard KAMBREL.WUX", "--record", "a.mp4", "--record-rate", "60"}, &o, &error))
      << error;
  EXPECT_EQ(o.scene, "TitleCard KAMBREL.WUX");
  EXPECT_EQ(o.record_rate, 60);
  // The last --scene counts: a restart appends one to the command line it was given.
  ASSERT_TRUE(Parse({"--scene", "A", "--list-scenes", "--scene=B"}, &o, &error)) << error;
  // --list-scenes between the two --scene options does not stop the later one from replacing the
  // earlier.
  EXPECT_EQ(o.scene, "B");
  EXPECT_TRUE(o.list_scenes);
}

// The lower bound is inclusive: exactly 0.1 seconds is accepted and stored unchanged.
TEST(HostOptions, AutoplayTakesItsFloor) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"--autoplay", "0.1"}, &o, &error)) << error;
  EXPECT_EQ(o.autoplay_s, 0.1);
}

// These cases check only that the error names the refused option; the next test checks whole
// messages.
TEST(HostOptions, BadValuesAreRefusedWithTheOptionNamed) {
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  };
  for (const Case& c : std::vector<Case>{
           {{"--record-size", "1600x1000"}, "--record-size"},  // not 4:3
           {{"--record-size", "100x75"}, "--record-size"},     // too small
           {{"--record-size", "1004x753"}, "--record-size"},   // 4:3 but no even 4:2:0 size
           {{"--record-size", "1600"}, "--record-size"},
           {{"--record-size", "x1200"}, "--record-size"},
           {{"--record-size", "-1600x-1200"}, "--record-size"},
           {{"--scale", "0"}, "--scale"},
           {{"--scale", "17"}, "--scale"},
           {{"--scale", "two"}, "--scale"},
           {{"--record", ""}, "--record"},
           {{"--record", "a.mp4", "--frames", "dir"}, "--frames"},
           {{"--record-rate", "0"}, "--record-rate"},
           {{"--record-rate", "71"}, "--record-rate"},
           {{"--record-rate", "59.94"}, "--record-rate"},
           {{"--headless", "--record-rate", "60"}, "--record-rate"},  // nothing is recorded
           {{"--scene", ""}, "--scene"},
           {{"--scene", std::string(64, 'x')}, "--scene"},
           // Shorter waits press Esc at every poll: a scene's key-flush loop never ends.
           {{"--autoplay", "0.099"}, "--autoplay"},
           {{"--autoplay", "1e-6"}, "--autoplay"},
           {{"--autoplay", "0"}, "--autoplay"},
           {{"--frames", ""}, "--frames"},
           {{"--trace", ""}, "--trace"},
           {{"--dir", ""}, "--dir"},
           {{"--screenshot-dir", ""}, "--screenshot-dir"},
           {{"--machine-fd", "abc"}, "--machine-fd"},
       }) {
    // A fresh Options and error for each case, so no case sees an earlier one's state.
    Options o;
    std::string error;
    // The first two arguments identify the case in a failure message.
    EXPECT_FALSE(Parse(c.args, &o, &error)) << c.args[0] << " " << c.args[1];
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
  }
}

// Exact texts: a bad value gives "--name: expected ..., got \"value\"", and rules about combining
// options have their own wording.
TEST(HostOptions, RefusalsSayTheOptionsOwnWords) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {{"--record-size", "640x400"},
            "--record-size: expected a 4:3 size WxH with the width a multiple of 8 from 320 to 7680, such as "
            "1600x1200, got \"640x400\""},
           {{"--record", "a.mp4", "--record-rate", "71"},
            "--record-rate: expected whole frames a second from 1 to 70, got \"71\""},
           {{"--record-stall", "0"}, "--record-stall: expected whole seconds from 1 to 3600, got \"0\""},
           {{"--scale", "17"}, "--scale: expected a whole number from 1 to 16, got \"17\""},
           {{"--memory", "63"}, "--memory: expected kilobytes from 64 to 640, got \"63\""},
           {{"--seed", "1.5"}, "--seed: expected a whole number, got \"1.5\""},
           {{"--speed", "fast"}, "--speed: expected 486, pentium or max, got \"fast\""},
           {{"--autoplay", "x"}, "--autoplay: expected a number of seconds from 0.1 to 1000000, got \"x\""},
           {{"--scene", ""}, "--scene: expected a scene name (see --list-scenes)"},
           {{"--frames", ""}, "--frames: expected a folder"},
           {{"--trace", ""}, "--trace: expected a file name"},
           {{"--machine-fd", "-1"}, "--machine-fd: expected a descriptor number"},
           {{"--bogus"}, "unknown option --bogus"},
           {{"--seed"}, "option --seed needs a value"},
           {{"--headless", "stray"}, "unexpected argument \"stray\""},
           {{"--record", "a.mp4", "--frames", "dir"}, "--record and --frames cannot be used together"},
           // Options that mean nothing without another.
           {{"--record-size", "640x480"}, "--record-size needs --record FILE"},
           {{"--record-rate", "60"}, "--record-rate needs --record FILE"},
           {{"--frames", "dir", "--record-stall", "5"}, "--record-stall needs --record FILE"},
           {{"--overwrite"}, "--overwrite needs --frames DIR"},
           {{"--headless", "--overwrite"}, "--overwrite needs --frames DIR"},
       }) {
    // A fresh Options for each case, so each case is parsed independently.
    Options o;
    std::string error;
    EXPECT_FALSE(Parse(c.args, &o, &error)) << c.args[0];
    EXPECT_EQ(error, c.error);
  }
  // The same options with what they need.
  Options o;
  std::string error;
  // With --record present, all three options that depend on it are accepted together.
  EXPECT_TRUE(Parse({"--record", "a.mp4", "--record-size", "640x480", "--record-rate", "60", "--record-stall", "5"}, &o,
                    &error))
      << error;
  EXPECT_EQ(o.record_stall_s, 5);
  // --overwrite comes before --frames here and is still accepted, so dependencies are checked
  // after every argument has been read.
  EXPECT_TRUE(Parse({"--overwrite", "--frames", "dir"}, &o, &error)) << error;
  EXPECT_TRUE(o.overwrite);
}

TEST(HostOptions, EveryOptionIsReadAsTheTableSays) {
  // Each option's own value reaches its field; the last one given counts.
  Options o;
  std::string error;
  // --speed is given twice and the later "--speed=max" must win over pentium; --command-tail
  // accepts an empty value, unlike --frames, --trace or --dir.
  ASSERT_TRUE(Parse({"--headless", "--frames", "f", "--overwrite", "--xray", "--trace", "t", "--keys", "1:esc",
                     "--autoplay", "2.5", "--scene", "S", "--list-scenes", "--seed", "18446744073709551615", "--speed",
                     "pentium", "--memory", "64", "--dir", "d", "--fullscreen", "--scale", "16", "--screenshot-dir",
                     "s", "--help", "--version", "--machine-fd", "65535", "--command-tail", "", "--speed=max"},
                    &o, &error))
      << error;
  EXPECT_TRUE(o.headless && o.overwrite && o.xray && o.list_scenes && o.fullscreen && o.help && o.version);
  // Each string field gets a distinct short value, so concatenating them in field order shows at
  // once which value went to the wrong field.
  EXPECT_EQ(o.frames_dir + o.trace_path + o.keys + o.scene + o.dir + o.screenshot_dir, "ft1:escSds");
  EXPECT_EQ(o.autoplay_s, 2.5);
  // --seed accepts the full unsigned 64-bit range.
  EXPECT_EQ(o.seed, UINT64_MAX);
  EXPECT_EQ(o.speed, pc::Speed::kMax);
  EXPECT_EQ(o.memory_kb, 64u);
  EXPECT_EQ(o.scale, 16);
  // 65535 is accepted and 65536 is refused just below, which fixes the upper bound of
  // --machine-fd.
  EXPECT_EQ(o.machine_fd, 65535);
  EXPECT_TRUE(o.command_tail.empty());
  ASSERT_FALSE(Parse({"--machine-fd", "65536"}, &o, &error));
  ASSERT_FALSE(Parse({"--keys", "1:nokey"}, &o, &error));
  // rfind with position 0 succeeds only at the start, so this checks that the --keys error begins
  // with its own prefix.
  EXPECT_EQ(error.rfind("--keys: ", 0), 0u) << error;
}

TEST(HostOptions, HelpListsEveryOptionThenTheWindowsKeys) {
  const std::string help = HelpText("prog");
  // The usage line must be the very first line of the help.
  ASSERT_EQ(help.rfind("usage: prog [options]\n", 0), 0u) << help;
  const std::size_t keys_at = help.find("Keys in the window:\n");
  ASSERT_NE(keys_at, std::string::npos) << help;
  // Each table entry is shown as "  --name" followed by " VALUE" when the option takes a value.
  for (const OptionSpec& spec : OptionTable()) {
    const std::string shown = "  --" + std::string(spec.name) + (spec.value ? " " + std::string(spec.value) : "");
    // Entries without help text are the show's own options and must not appear anywhere in the
    // help.
    if (!spec.help) {
      EXPECT_EQ(help.find("--" + std::string(spec.name)), std::string::npos) << spec.name << " is the show's own";
      continue;
    }
    // A documented option must appear, followed by a space, before the keys section starts.
    EXPECT_LT(help.find(shown + " "), keys_at) << shown;
    // Only the first line of a multi-line help text is searched for, since later lines may be
    // wrapped or indented differently.
    EXPECT_NE(help.find(std::string(spec.help).substr(0, std::string(spec.help).find('\n'))), std::string::npos)
        << spec.name;
  }
  const std::vector<KeyListLine> keys = KeyListLines();
  ASSERT_FALSE(keys.empty());
  // Each key line is searched for from where the previous one was found, so the lines must appear
  // in KeyListLines order.
  std::size_t at = keys_at;
  for (const KeyListLine& k : keys) {
    at = help.find("  " + k.keys + " ", at);
    ASSERT_NE(at, std::string::npos) << k.keys;
    // Skips the spaces after "  " plus the key names and expects the words followed directly by a
    // newline.
    EXPECT_EQ(help.substr(help.find_first_not_of(' ', at + 2 + k.keys.size()), k.words.size() + 1), k.words + "\n");
  }
  EXPECT_EQ(help.back(), '\n');
  // After the last key line the only newline left is the final character, so nothing follows the
  // key list.
  EXPECT_EQ(help.find('\n', at), help.size() - 1);  // the keys end it
}

}  // namespace
}  // namespace hosts
