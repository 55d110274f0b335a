#pragma once
// Thread names, as the system shows them (ps, top, a debugger, a core file)
// and as the fault sweep aims its faults.

namespace platform {

// Names the calling thread; a name is cut to 15 bytes.
void NameThisThread(const char* name);

}  // namespace platform
