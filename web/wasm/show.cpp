// The show in a web page: at load the page calls tavren_check, which runs the show off screen
// up to the front page's still and so finds before Play whatever would stop it; the Play button
// calls tavren_play, and the page hears how the show ended through tavren_ended (a step through
// the show starts it again at the page asked for, unseen up to there); Save video
// calls tavren_save, which runs the whole show off screen as show-record does and hands each
// page, with its duration, to the page's encoder. The program's files are in the page's virtual
// file system, put there before.
#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/caption_words.h"
#include "app/host_runtime.h"
#include "app/presented_pages.h"
#include "app/show-record/video_size.h"
#include "app/still_backend.h"
#include "app/tavren/art_files.h"
#include "platform/backends/browser.h"
#include "platform/backends/memory.h"
#include "platform/screen_frame.h"
#include "show/show_constants.h"
#include "web/wasm/i420.h"
#include "words/cues.h"
#include "words/words_file.h"

extern "C" {
// How the show ended: its exit status, whether Escape (or what stands for it) ended it, and
// the host's one-line report of an error (empty otherwise).
void tavren_ended(int status, int escaped, const char* report);
// The front page's still: a packed page of the display mode's size, 4 bytes a pixel in the
// order of the page's images, red, green, blue and an opaque alpha.
void tavren_still(const uint8_t* pixels, int32_t width, int32_t height);
// One page of the saved show, as planar 4:2:0 (PageToI420), the `index`-th from 0 of the show's
// `frames`, lasting `durationMs`; the program waits there until the page's encoder can take
// the next.
void tavren_save_frame(const uint8_t* i420, int32_t width, int32_t height, int32_t index,
                       int32_t frames, int32_t durationMs);
}

namespace {

// The page's ?scale=, or nothing for the desktop's default.
std::optional<Scale> ChosenScale(const char* scale) {
  const std::string_view name = scale != nullptr ? scale : "";
  return name.empty() ? std::optional(Presentation{}.scale) : ScaleNamed(name);
}

CaptionWords readWords;  // as tavren_read_words last read them

// The cues of a saved show, as tavren_cues_frame is told its pages.
struct CueWriter {
  words::CueTimer timer;
  int64_t atMs = 0;               // the start of the next page
  size_t said = 0;                // cues written
  std::string text;               // the last said
  std::optional<words::Cue> cue;  // the cue it said, if any
  const char* Said(const std::optional<words::Cue>& ended, int32_t durationMs) {
    atMs += durationMs;
    cue = ended;
    text.clear();
    if (cue)
      text = (said == 0 ? words::SubtitleHeader(words::SubtitleFormat::WebVtt) : "") +
             words::CueText(words::SubtitleFormat::WebVtt, ++said, *cue);
    return text.c_str();
  }
};
std::optional<CueWriter> cues;

std::string ScaleError() {
  return "?scale= takes " + ScaleChoices();
}
// The front page's still: the first caption at its full weight.
constexpr int64_t kStillFrame = show::kFadeFrames + show::kBlendSteps;

// The page's bytes 2, 1 and 0 as red, green and blue, with alpha 255, as the browser's images
// have them: the show's pages give byte 3 no meaning.
void ToImageOrder(std::vector<uint8_t>& page) {
  for (size_t i = 0; i + 4 <= page.size(); i += 4) {
    const uint8_t blue = page[i];
    page[i] = page[i + 2];
    page[i + 2] = blue;
    page[i + 3] = 255;
  }
}

std::string checked;

std::string warned;

std::string saved;

Scale playing = Scale::Sharp;  // the scaling of the show Play started last

}  // namespace

extern "C" {

// Runs the show on the memory backend, through the same loader and code as Play, up to its
// still (page kStillFrame, counted from 0), and hands that page to the page; then reads
// `scale`. Returns the one-line report of what would stop the show (a bitmap missing or
// broken, an unknown scale), or an empty line when Play may go ahead.
EMSCRIPTEN_KEEPALIVE const char* tavren_check(const char* scale) {
  checked.clear();
  StillBackend show(kStillFrame, BrowserBackend::kDirectory);
  const int status = RunHost(show, [](const std::string& line) { checked = line; });
  if (status != 0 && checked.empty()) checked = "Run-time error: the show could not start";
  if (checked.empty() && show.still.empty())
    checked =
        "Run-time error: the show ended before its still, page " + std::to_string(kStillFrame);
  if (!checked.empty()) return checked.c_str();
  ToImageOrder(show.still);
  tavren_still(show.still.data(), kDisplayWidth, kDisplayHeight);
  if (!ChosenScale(scale)) checked = ScaleError();
  return checked.c_str();
}

// The desktop's warnings of art of one's own before its show, in the program's directory: a
// line for each file of another size than the show draws it at, and for the two swapped; an
// empty line when there is none.
EMSCRIPTEN_KEEPALIVE const char* tavren_art_warnings() {
  warned.clear();
  for (const std::string& warning : ArtSizeWarnings(BrowserBackend::kDirectory))
    warned += (warned.empty() ? "" : "\n") + warning;
  return warned.c_str();
}

// The display mode's size, which the pages have: Save video asks the browser's encoder for it
// before the first page is drawn.
EMSCRIPTEN_KEEPALIVE int32_t tavren_display_width() {
  return kDisplayWidth;
}
EMSCRIPTEN_KEEPALIVE int32_t tavren_display_height() {
  return kDisplayHeight;
}

// The show's length as the recorder times it: each frame lasts its period and a millisecond,
// since its wait ends once more than the period has passed on a clock of whole milliseconds.
EMSCRIPTEN_KEEPALIVE int32_t tavren_show_ms() {
  return 2 * show::kFadeFrames * (show::kFadePeriodMs + 1) +
         show::kCaptionFrames * (show::kCaptionPeriodMs + 1);
}

// The show's caption bands, as many as the lines its words may have: the page's captions take
// the count from here.
EMSCRIPTEN_KEEPALIVE int32_t tavren_band_count() {
  return show::kBands;
}

// The frame of the video size `name`, named as show-record's --size names it (720p, 1080p):
// Save video offers those sizes by name. 0 for a name that is none.
EMSCRIPTEN_KEEPALIVE int32_t tavren_video_width(const char* name) {
  return NamedVideoSize(name).value_or(VideoSize{}).width;
}
EMSCRIPTEN_KEEPALIVE int32_t tavren_video_height(const char* name) {
  return NamedVideoSize(name).value_or(VideoSize{}).height;
}

// The band whose caption page `frame` (from 0) of the show shows, 0 for none; -1 past the
// show's last page. The page asks it of every page once, for its live region of the captions.
EMSCRIPTEN_KEEPALIVE int32_t tavren_band_shown(int32_t frame) {
  return frame >= show::kShowFrames ? -1 : BandShownIn(frame);
}

// The words file `dir`/captions.txt read as the desktop reads the words beside its art: an
// empty line when it is taken, its lines then had by tavren_words_line; else the one warning
// line that says why not, and no line.
EMSCRIPTEN_KEEPALIVE const char* tavren_read_words(const char* dir) {
  static std::string warning;
  warning.clear();
  readWords = ReadCaptionWords(dir, warning).value_or(CaptionWords{});
  return warning.c_str();
}
// Line `index` (from 0) of the words last read, empty past them.
EMSCRIPTEN_KEEPALIVE const char* tavren_words_line(int32_t index) {
  static const std::string none;
  return index >= 0 && static_cast<size_t>(index) < readWords.lines.size()
             ? readWords.lines[index].c_str()
             : none.c_str();
}

// Save video's cues, timed by the saved pages as show-record times its video's: started with
// the words tavren_read_words read last, then told each page in turn with its duration, each
// call giving the WebVTT of the cue that page ended (the file's header before the first), or an
// empty line; tavren_cues_end gives the cue still showing after the last.
EMSCRIPTEN_KEEPALIVE void tavren_cues_begin() {
  cues.emplace(CueWriter{words::CueTimer(readWords.lines)});
}
EMSCRIPTEN_KEEPALIVE const char* tavren_cues_frame(int32_t index, int32_t durationMs) {
  return cues
             ? cues->Said(cues->timer.Frame(BandShownIn(index), cues->atMs, durationMs), durationMs)
             : "";
}
EMSCRIPTEN_KEEPALIVE const char* tavren_cues_end() {
  return cues ? cues->Said(cues->timer.Finish(), 0) : "";
}
// The cue that the last tavren_cues_frame or tavren_cues_end said, as an MP4's text track takes
// it: its start and end in milliseconds (-1 when it said none) and its words as they stand.
EMSCRIPTEN_KEEPALIVE int32_t tavren_cue_start_ms() {
  return cues && cues->cue ? static_cast<int32_t>(cues->cue->startMs) : -1;
}
EMSCRIPTEN_KEEPALIVE int32_t tavren_cue_end_ms() {
  return cues && cues->cue ? static_cast<int32_t>(cues->cue->endMs) : -1;
}
// An MP4 text sample says its words' length in 16 bits: every line the words' room takes fits.
static_assert(words::kLongestLine <= 0xFFFF, "a cue fits an MP4 text sample whole");
EMSCRIPTEN_KEEPALIVE const char* tavren_cue_words() {
  return cues && cues->cue ? cues->cue->text.c_str() : "";
}

// `scale` names the scaling as the desktop's --scale does: the page passes its address's
// ?scale=, or nothing for the desktop's default. A step through the show (the page's keys and
// controls) ends a run by the show's own road, and the next run starts at the page asked for,
// the pages before it run off screen on a clock that never waits: the show is the same at
// every page whatever came before, so the page shown is the recorder's page of that index.
EMSCRIPTEN_KEEPALIVE int tavren_play(const char* scale) {
  const auto chosen = ChosenScale(scale);
  if (!chosen) {
    tavren_ended(2, 0, ScaleError().c_str());
    return 2;
  }
  playing = *chosen;
  for (int64_t firstPage = 0, runs = 0;; ++runs) {
    std::string report;
    BrowserBackend page(Presentation{.scale = *chosen}, firstPage, runs == 0);
    const int status = RunHost(page, [&report](const std::string& line) { report = line; });
    if (status != 0 || page.stepTo() < 0) {
      tavren_ended(status, page.escapeSeen() ? 1 : 0, report.c_str());
      return status;
    }
    firstPage = page.stepTo();
  }
}

// Where a page goes on a canvas of `width` x `height` device pixels with the scaling of the show
// playing (the page draws the page shown again when the canvas changes size while the show is
// paused): x, y, width, height, the whole multiple it is first enlarged to, and 1 where it is
// then drawn smoothed, else 0. Called while the show rests, so it takes no string: a call
// through ccall there would be taken for the show's own.
EMSCRIPTEN_KEEPALIVE const int32_t* tavren_place(int32_t width, int32_t height) {
  static int32_t place[6];
  const BrowserBackend::CanvasPlace p = BrowserBackend::PlaceOnCanvas(width, height, playing);
  const int32_t values[] = {p.x, p.y, p.width, p.height, p.multiple, p.smooth};
  std::copy(std::begin(values), std::end(values), place);
  return place;
}

// Runs the whole show off screen on the recorder's memory backend and simulated clock (a
// millisecond a reading, as show-record), through the same loader and code as Play, handing
// every page to the page's encoder as it is presented: at the page's own size, or placed on a
// frame of `width` x `height` as a full screen of that size shows it with `scale` (the page's
// ?scale=, as Play takes it), black around it. Returns the one-line report of what stopped
// it, or an empty line when every page was handed on.
EMSCRIPTEN_KEEPALIVE const char* tavren_save(int32_t width, int32_t height, const char* scale) {
  saved.clear();
  const auto chosen = ChosenScale(scale);
  if (!chosen) {
    saved = ScaleError();
    return saved.c_str();
  }
  std::optional<ScreenFrame> screen;
  std::vector<uint8_t> frame;
  if (width != kDisplayWidth || height != kDisplayHeight) {
    screen.emplace(width, height, *chosen);
    frame.resize(static_cast<size_t>(screen->Width()) * screen->Height() * 4);
  }
  MemoryBackend::Options options;
  options.appDirectory = BrowserBackend::kDirectory;
  options.keepPages = false;
  MemoryBackend backend(options);
  // The page's encoder is fed as the recorder feeds its video, each page with its duration.
  std::vector<uint8_t> i420;  // the frame handed on, in the encoder's format
  HeldPage sink(
      [&](const std::vector<uint8_t>& pixels, int64_t index, uint32_t durationMs, std::string&) {
        const uint8_t* placed = pixels.data();
        int32_t frameWidth = kDisplayWidth, frameHeight = kDisplayHeight;
        if (screen) {
          // The frame keeps the page before's screen: only what this page changes is drawn.
          const PageView page{pixels.data(), kDisplayWidth * 4};
          const ScreenFrame::Area area = screen->Keep(page);
          const int32_t stride = screen->Width() * 4;
          screen->Draw(page, area,
                       frame.data() + static_cast<ptrdiff_t>(area.top) * stride + area.left * 4,
                       stride);
          placed = frame.data();
          frameWidth = screen->Width();
          frameHeight = screen->Height();
        }
        PageToI420(placed, frameWidth, frameHeight, i420);
        tavren_save_frame(i420.data(), frameWidth, frameHeight, static_cast<int32_t>(index),
                          show::kShowFrames, static_cast<int32_t>(durationMs));
        return true;
      });
  std::string unused;  // the encoder takes every page
  TakePresentedPages(backend, [&](const PresentedPage& page) { sink.Add(page, unused); });
  const int status = RunHost(backend, [](const std::string& line) { saved = line; });
  if (status != 0 && saved.empty()) saved = "Run-time error: the show could not be saved";
  if (!sink.Finish(LastWaitEnd(backend, options.msPerReading), unused) && saved.empty())
    saved = "Run-time error: no frame was presented, so no video was made";
  return saved.c_str();
}
}
