#pragma once
// Filtering of the X errors a late wake-up of a closed window can cause.

struct SDL_Window;

namespace platform {

// Keeps an X error that a late wake-up can cause from ending the program.
// Other threads wake the window thread with an event that SDL sends to the
// window it waits on; when that window has just been closed, the server
// answers with BadWindow for the SendEvent, and Xlib's default handler would
// exit. That one error is dropped, and so is a focus given to a window that
// was unmapped or destroyed before the server had it; every other error goes on to the handler
// that was in place before. Does nothing where X is not in use. Call on the
// window thread once the video system is up; calling again puts the filter
// in front of whatever handler is in place then.
void InstallXErrorFilter();

// The same before the video system starts, where X may be used (DISPLAY
// set, no other video driver asked for): SDL then keeps the filter as the
// handler it passes errors on to and puts back when it shuts down, when its
// own connections are closed and a late BadWindow is read. Loads Xlib for
// that. True when the filter is in place; then InstallXErrorFilter is not
// needed (it would put the filter in front of SDL's handler, which leads
// back to it).
bool InstallXErrorFilterBeforeVideo();

// The main window's X connection and window, watched for their loss: when
// another program destroys the window, XWindowLoss says so instead of Xlib
// ending the program. When any connection to the display breaks, nothing
// may call the video system or Xlib again (XConnectionBroken): the program
// ends at once on the thread that met it, through the fatal hook, unless
// the break was met in ProbeWatchedXWindow's own round trip, which is noted
// and lets the program close in order. Call with each main window made;
// does nothing off X.
void WatchXWindow(SDL_Window* window);
// A round trip on the watched window, so that a destroyed one is found.
void ProbeWatchedXWindow();
// What was lost, or nullptr.
const char* XWindowLoss();
// A connection to the display broke, for the program's life; any thread.
bool XConnectionBroken();
// Once the video system has shut down: no window is watched, nothing lost
// (a broken connection stays broken).
void ForgetWatchedXWindow();
// Called with the reason, on the thread that met a broken connection, just
// before the program ends there with the exit code it gives.
void SetXFatalHook(int (*hook)(const char* why));

}  // namespace platform
