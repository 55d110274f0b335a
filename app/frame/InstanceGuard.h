#pragma once
// The single-instance guard (app/frame/InstanceGuard.cpp): a lock file,
// brindle-ゲーム.lock, keeps a second copy from starting. It lies in the
// user's runtime folder ($XDG_RUNTIME_DIR), or without one in a 0700 folder
// of the user's own under the temporary folder ($TMPDIR or /tmp,
// brindle-<user id>). A second lock file, brindle.lock in the project
// folder, keeps copies on one project apart whatever their runtime folders.
// Beside each, an ending lock (brindle-ゲーム.ending.lock, brindle.ending.lock)
// is held by the one copy that ends the running one, while it waits.
#include <string>

// Asks the user when another copy holds a lock (the window system runs for
// the question's box); tells the user, without asking, when another copy is
// already ending the running one. Returns false when this copy must end.
bool AcquireInstanceGuard();
// Takes the guard only when no other copy holds either lock, nor is ending
// the copy that does, without asking; false (holding nothing) when one does.
bool TakeInstanceGuard();
void ReleaseInstanceGuard();
// Writes the lines about lock files that could not be made, held back while
// no log was open.
void LogInstanceGuardNotes();
// True when a second copy answered Yes and asked this one to close.
bool ClosedByAnotherCopy();
// The project folder's lock file.
std::string ProjectLockPath();
