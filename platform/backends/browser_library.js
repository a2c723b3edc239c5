// The backend's calls from its C++ half (browser.cpp) and from web/wasm/show.cpp, linked into
// tavren.js. Each hands over to its half in the page (browser.js), which owns the canvas, the
// keys and the timers, or, for a saved show's pages, to the page's saving (web/save/save_video.mjs).
mergeInto(LibraryManager.library, {
  tavren_canvas_size: function (size) {
    var s = Module.tavren.canvasSize();
    HEAP32[size >> 2] = s[0];
    HEAP32[(size >> 2) + 1] = s[1];
  },
  tavren_present: function (pixels, stride, x, y, width, height, multiple, smooth, index) {
    Module.tavren.present(HEAPU8, pixels, stride, x, y, width, height, multiple, smooth, index);
  },
  tavren_leave_full_screen: function () {
    Module.tavren.leaveFullScreen();
  },
  tavren_take_escape: function () {
    return Module.tavren.takeEscape() ? 1 : 0;
  },
  tavren_start: function (width, height, fresh) {
    Module.tavren.start(width, height, fresh !== 0);
  },
  tavren_step_asked: function () {
    return Module.tavren.asked();
  },
  tavren_seen_from: function (ms) {
    Module.tavren.seenFrom(ms);
  },
  tavren_rest__deps: ['$Asyncify'],
  tavren_rest: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.tavren.rest(ms, wakeUp);
    });
  },
  tavren_now: function () {
    return Module.tavren.now();
  },
  tavren_still: function (pixels, width, height) {
    Module.tavren.still(HEAPU8, pixels, width, height);
  },
  // A page of the saved show, to the page's saving (web/save/save_video.mjs), which wakes the program
  // once its encoder can take the next.
  tavren_save_frame__deps: ['$Asyncify'],
  tavren_save_frame: function (i420, width, height, index, frames, durationMs) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.tavrenSave.frame(HEAPU8, i420, width, height, index, frames, durationMs, wakeUp);
    });
  },
  tavren_ended: function (status, escaped, report) {
    Module.tavren.ended(status, escaped !== 0, UTF8ToString(report));
  },
});
