/*
 * The two reporting paths behind the checked containers. IndexPastEnd stops a checked build
 * outright. ReportBadIndex only logs and requests the main window's close, so the caller runs on
 * with its fallback element.
 */
#include "base/Containers.h"

#include <cstdio>
#include <cstdlib>

#include "base/Log.h"
#include "base/Text.h"
#include "platform/CloseRequest.h"

namespace brindle {

void IndexPastEnd(const char* container, long long index, long long size) {
  const std::string text = FormatString("index past the end: %s[%lld] of %lld", container, index, size);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  WriteLogText(text);
  // The test that reached it fails with the line above.
  std::abort();
}

}  // namespace brindle

namespace brindle::detail {

void ReportBadIndex(char kind, int index, int count, int elementSize) {
  // 'V' gives the cVector prefix; any other kind prints as L.
  std::string text = kind == 'V' ? FormatString("err V[%d] ( %d , %d )", index, count, elementSize)
                                 : FormatString("err L[%d] ( %d , %d )", index, count, elementSize);
  WriteLogText(text);
  platform::RequestMainWindowClose();
}

}  // namespace brindle::detail
