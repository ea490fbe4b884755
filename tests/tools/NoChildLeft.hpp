#pragma once
// Every child the runner started must have been reaped when a test ends.

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/wait.h>

namespace quarnel::test {

inline void expectNoChildLeft() {
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child is left behind";
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace quarnel::test
