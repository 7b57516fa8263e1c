#pragma once

// A short show with music, as the running order has it: the player started
// first, a scene of frames that each differ, the player started again with
// an empty tail. The tests run it with and without the player beside it.
int RunMusicShow();
