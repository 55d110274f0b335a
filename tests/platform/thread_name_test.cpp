// ctest-label: platform
// Thread names: the name the system shows is the one given, cut to the
// 15 bytes it keeps (a longer one would be refused and leave the inherited name).
#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <thread>

#include "platform/ThreadName.h"

namespace {

std::string NameOnItsThread(const char* given) {
  std::string seen;
  std::thread([&] {
    platform::NameThisThread(given);
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    seen = name;
  }).join();
  return seen;
}

TEST(ThreadName, TheGivenNameCutTo15Bytes) {
  EXPECT_EQ(NameOnItsThread("save worker"), "save worker");
  EXPECT_EQ(NameOnItsThread("exactly15 bytes"), "exactly15 bytes");
  EXPECT_EQ(NameOnItsThread("a name longer than the system keeps"), "a name longer t");
}

}  // namespace
