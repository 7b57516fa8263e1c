// The shared machine memory: its size and its seals are fixed for good, and
// a descriptor without them is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "pc/shared_segment.h"

namespace pc {
namespace {

TEST(SharedSegment, NoHolderCanResizeItOrLiftTheSeals) {
  SharedSegment segment = SharedSegment::Create(64 * 1024);
  ASSERT_TRUE(segment.ok());
  const int fd = segment.fd();
  EXPECT_EQ(fcntl(fd, F_GET_SEALS), F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
  EXPECT_NE(ftruncate(fd, 4096), 0);
  EXPECT_NE(ftruncate(fd, 128 * 1024), 0);
  EXPECT_NE(fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE), 0);  // nor can a seal be added
  // A child maps what it was handed.
  SharedSegment child = SharedSegment::Attach(dup(fd), 64 * 1024);
  EXPECT_TRUE(child.ok());
  const int other = dup(fd);
  SharedSegment too_big = SharedSegment::Attach(other, 64 * 1024 + 1);
  EXPECT_FALSE(too_big.ok());
  close(other);  // a refused descriptor stays the caller's
}

TEST(SharedSegment, AttachRefusesMemoryWhoseSizeCouldChange) {
  // Right size, but with only some of the seals, or none.
  for (const int seals : {0, F_SEAL_SHRINK, F_SEAL_SHRINK | F_SEAL_GROW}) {
    const int fd = memfd_create("test", MFD_ALLOW_SEALING);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    if (seals) {
      ASSERT_EQ(fcntl(fd, F_ADD_SEALS, seals), 0);
    }
    SharedSegment segment = SharedSegment::Attach(fd, 4096);
    EXPECT_FALSE(segment.ok()) << "seals " << seals;
    close(fd);
  }
}

}  // namespace
}  // namespace pc
