// What a child could preload into a blocked program: once the program has opened its display, it
// forks, and the copy runs the program on with the same connection and windows, while the process
// the display server names as the windows' owner only waits.
//
//   LD_PRELOAD=<this library> <program>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

extern "C" Display* XOpenDisplay(const char* name) {
  using Open = Display* (*)(const char*);
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "XOpenDisplay"));
  Display* display = real ? real(name) : nullptr;
  if (display && fork() > 0) {
    for (;;) pause();
  }
  return display;
}
