// For the screen tests: what the X server shows as the pointer now, read through XFixes, as
// "WIDTHxHEIGHT N" with N the pixels that are not wholly transparent.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "pointer_probe: cannot open the display\n");
    return 1;
  }
  int event = 0, error = 0;
  XFixesCursorImage* image =
      XFixesQueryExtension(display, &event, &error) ? XFixesGetCursorImage(display) : nullptr;
  if (image == nullptr) {
    std::fprintf(stderr, "pointer_probe: the server gives no cursor image\n");
    return 1;
  }
  int seen = 0;
  for (int i = 0; i < image->width * image->height; ++i)
    if ((image->pixels[i] >> 24 & 0xff) != 0) ++seen;
  std::printf("%dx%d %d\n", image->width, image->height, seen);
  XFree(image);
  XCloseDisplay(display);
  return 0;
}
