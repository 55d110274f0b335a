/*
 * Creates the program-wide read context once, on first use.
 */
#include "data/ReadContext.h"

cReadContext& DefaultReadContext() {
  static cReadContext& context = *new cReadContext;
  return context;
}
