// The keyboard buffer's Page Down key: one for the running scene, never two,
// and never left for the scene after.
#include "pc/key_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pc {
namespace {

std::vector<std::uint8_t> Drain(KeyQueue& q) {
  std::vector<std::uint8_t> codes;
  for (std::uint8_t c; q.Pop(&c);) codes.push_back(c);
  return codes;
}

class SceneSkip : public testing::Test {
 protected:
  std::unique_ptr<MachineState> state_ = std::make_unique<MachineState>();
  KeyQueue q_{state_->keyboard};
};

TEST_F(SceneSkip, OneKeyAScene) {
  EXPECT_FALSE(q_.PushSceneSkip(27));  // no scene runs: nothing to skip
  EXPECT_TRUE(Drain(q_).empty());
  q_.SceneChanged(true);
  for (int press = 0; press < 3; ++press) EXPECT_TRUE(q_.PushSceneSkip(27));
  EXPECT_EQ(Drain(q_), std::vector<std::uint8_t>{27});
  EXPECT_TRUE(q_.PushSceneSkip(27));  // read, but the scene has had its key
  EXPECT_TRUE(Drain(q_).empty());
  q_.SceneChanged(false);
  q_.SceneChanged(true);
  EXPECT_TRUE(q_.PushSceneSkip(27));  // the next scene gets one
  EXPECT_EQ(Drain(q_), std::vector<std::uint8_t>{27});
}

TEST_F(SceneSkip, AnUnreadSkipKeyIsTakenBackWhenTheSceneChangesAndKeysBehindItStay) {
  q_.SceneChanged(true);
  q_.Push('a');
  EXPECT_TRUE(q_.PushSceneSkip(27));
  q_.Push('b');
  std::uint8_t c;
  ASSERT_TRUE(q_.Pop(&c));
  EXPECT_EQ(c, 'a');
  q_.SceneChanged(false);  // the scene ended on its own
  EXPECT_EQ(Drain(q_), std::vector<std::uint8_t>{'b'});
}

TEST_F(SceneSkip, AReadSkipKeyIsNotTakenBackTwiceAndAQueuedEscServes) {
  q_.SceneChanged(true);
  EXPECT_TRUE(q_.PushSceneSkip(27));
  std::uint8_t c;
  ASSERT_TRUE(q_.Pop(&c));
  q_.Push('x');  // typed after the skip key was read: the program's
  q_.SceneChanged(true);
  EXPECT_EQ(Drain(q_), std::vector<std::uint8_t>{'x'});
  q_.Push(27);  // the user's own Esc already waits
  EXPECT_TRUE(q_.PushSceneSkip(27));
  q_.SceneChanged(true);
  EXPECT_EQ(Drain(q_), std::vector<std::uint8_t>{27});  // the user's, kept
}

TEST_F(SceneSkip, AFullBufferTakesNoSkipKey) {
  q_.SceneChanged(true);
  for (int i = 0; i < KeyboardState::kCapacity; ++i) q_.Push('k');
  EXPECT_FALSE(q_.PushSceneSkip(27));
  EXPECT_EQ(Drain(q_).size(), static_cast<std::size_t>(KeyboardState::kCapacity));
}

}  // namespace
}  // namespace pc
