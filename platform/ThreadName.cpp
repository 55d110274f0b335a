#include "platform/ThreadName.h"

#include <pthread.h>

#include <cstring>

namespace platform {

void NameThisThread(const char* name) {
  char cut[16];
  std::strncpy(cut, name, sizeof cut - 1);
  cut[sizeof cut - 1] = '\0';
  pthread_setname_np(pthread_self(), cut);  // a refusal leaves the inherited name
}

}  // namespace platform
