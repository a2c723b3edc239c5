// The picture readers of tavren-make: each checks the size a file states before decoding it,
// refuses a truncated or damaged file, and hands back 4-byte pixels with their alpha; the
// colour profile and EXIF orientation a file carries are applied here.
#include "make/picture_file.h"

#include <gif_lib.h>
#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <lcms2.h>
#include <libexif/exif-data.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/bitmap_file.h"
#include "platform/input_file.h"

namespace make {

namespace {

// The pixels converted from the colour space an ICC profile describes to sRGB. Profiles of
// anything but RGB are left alone: the decoders have already given RGB for those.
bool ToSrgb(Picture& picture, const uint8_t* profile, size_t size) {
  if (profile == nullptr || size == 0) return false;
  cmsHPROFILE from = cmsOpenProfileFromMem(profile, static_cast<cmsUInt32Number>(size));
  if (from == nullptr) return false;
  bool done = false;
  if (cmsGetColorSpace(from) == cmsSigRgbData) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_BGRA_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                         cmsFLAGS_COPY_ALPHA);
    if (t != nullptr) {
      const size_t pixels = size_t(picture.width) * size_t(picture.height);
      for (size_t at = 0; at < pixels; at += 1 << 20)
        cmsDoTransform(t, &picture.pixels[at * 4], &picture.pixels[at * 4],
                       static_cast<cmsUInt32Number>(std::min<size_t>(1 << 20, pixels - at)));
      cmsDeleteTransform(t);
      done = true;
    }
    cmsCloseProfile(srgb);
  }
  cmsCloseProfile(from);
  return done;
}

// The orientation an EXIF block gives (1 when it gives none): one that begins "Exif\0\0", as in
// a JPEG, or the bare TIFF structure that PNG's eXIf chunk holds and WebP's EXIF chunk may.
int Orientation(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 8) return 1;
  std::vector<uint8_t> prefixed;
  if (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0) {
    prefixed.assign({'E', 'x', 'i', 'f', 0, 0});
    prefixed.insert(prefixed.end(), data, data + size);
    data = prefixed.data();
    size = prefixed.size();
  }
  ExifData* exif = exif_data_new_from_data(data, static_cast<unsigned int>(size));
  if (exif == nullptr) return 1;
  int orientation = 1;
  if (ExifEntry* e = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
      e != nullptr && e->format == EXIF_FORMAT_SHORT && e->components >= 1)
    orientation = exif_get_short(e->data, exif_data_get_byte_order(exif));
  exif_data_unref(exif);
  return orientation;
}

// --- PNG ---

struct PngSource {
  InputFile* file;
  std::string* why;
};

void PngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
  if (s->file->Read(out, n) != n) png_error(png, "the file ends early");
}

void PngFail(png_structp png, png_const_charp message) {
  auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
  if (s->why->empty()) *s->why = std::string("cannot be decoded: ") + message;
  png_longjmp(png, 1);
}

void PngWarn(png_structp, png_const_charp) {}

// Unpacking a PNG's pixel data is a pass over every byte of it, which zlib makes at about 300 MB
// a second where the data are least compressible: more than the 120 million pixels of 8-bit RGB
// that the size allows would take a picture of 16 bits a channel past 2 s, and a damaged one
// is only found to be damaged at its end. So that every picture is read or refused in that
// time, a PNG is held to that many bytes of pixels.
constexpr int64_t kLargestPngData = kLargestPicture * 3;

// Never inlined into DecodePng, whose locals a jump back to its setjmp may clobber.
[[gnu::noinline]] bool CheckPngData(int64_t w, int64_t h, png_structp png, png_infop info,
                                    std::string& why) {
  const int64_t bits = int64_t{png_get_bit_depth(png, info)} * png_get_channels(png, info);
  const int64_t bytes = (w * bits + 7) / 8 * h;
  if (bytes <= kLargestPngData) return true;
  why = "is " + std::to_string(w) + " x " + std::to_string(h) + " pixels of " +
        std::to_string(bits) + " bits, " + std::to_string(bytes / 1'000'000) +
        " MB of pixel data; tavren-make unpacks at most " +
        std::to_string(kLargestPngData / 1'000'000) + " MB (" +
        std::to_string(kLargestPicture / 1'000'000) + " million pixels of 24 bits)";
  return false;
}

// `rows`, `passRow` and `read` live in the caller's frame: nothing of this one is used after a
// jump.
bool DecodePng(InputFile& file, PictureRead& read, std::vector<uint8_t*>& rows,
               std::vector<uint8_t>& passRow, std::vector<uint8_t>& profile, int& orientation,
               std::string& why) {
  PngSource source{&file, &why};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, PngFail, PngWarn);
  if (png == nullptr) return (why = "cannot start libpng"), false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    if (why.empty()) why = "cannot be decoded";
    return false;
  }
  png_set_read_fn(png, &source, PngRead);
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);  // ours are checked below, with a reason
  png_read_info(png, info);
  const int64_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  read.width = static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX));
  read.height = static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX));
  if (!CheckPictureSize(w, h, why) || !CheckPngData(w, h, png, info, why)) png_longjmp(png, 1);
  png_charp name;
  int compression;
  png_bytep data;
  png_uint_32 length;
  if (png_get_iCCP(png, info, &name, &compression, &data, &length) != 0)
    profile.assign(data, data + length);
  // An eXIf chunk before the pixels, where browsers read it.
  png_uint_32 exifLength = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(png, info, &exifLength, &exif) != 0 && exif != nullptr)
    orientation = Orientation(exif, exifLength);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  read.picture = Picture(static_cast<int32_t>(w), static_cast<int32_t>(h));
  if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
    rows.resize(static_cast<size_t>(h));
    for (int64_t y = 0; y < h; ++y) rows[y] = read.picture.At(0, static_cast<int32_t>(y));
    png_read_image(png, rows.data());
  } else {
    // Each of the seven passes' rows put in place here, a pixel at a time: libpng's own way
    // goes over every row of the picture in each pass, which made the largest interlaced
    // picture take a sixth longer.
    passRow.resize(static_cast<size_t>(w) * 4);
    const auto width = static_cast<png_uint_32>(w), height = static_cast<png_uint_32>(h);
    for (int pass = 0; pass < 7; ++pass) {
      const png_uint_32 columns = PNG_PASS_COLS(width, pass);
      if (columns == 0 || PNG_PASS_ROWS(height, pass) == 0) continue;
      for (png_uint_32 r = 0; r < PNG_PASS_ROWS(height, pass); ++r) {
        png_read_row(png, passRow.data(), nullptr);
        const auto y = static_cast<int32_t>(PNG_ROW_FROM_PASS_ROW(r, pass));
        const uint8_t* from = passRow.data();
        for (png_uint_32 i = 0; i < columns; ++i, from += 4)
          std::memcpy(read.picture.At(static_cast<int32_t>(PNG_COL_FROM_PASS_COL(i, pass)), y),
                      from, 4);
      }
    }
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// --- JPEG ---

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  std::string* why;
  bool truncated = false;
};

void JpegFail(j_common_ptr c) {
  auto* e = reinterpret_cast<JpegErrors*>(c->err);
  char text[JMSG_LENGTH_MAX];
  c->err->format_message(c, text);
  if (e->why->empty()) *e->why = std::string("cannot be decoded: ") + text;
  std::longjmp(e->jump, 1);
}

void JpegMessage(j_common_ptr c, int level) {
  // A file that ends early is decoded to its end with grey after it: that is no picture.
  if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF)
    reinterpret_cast<JpegErrors*>(c->err)->truncated = true;
}

// The file as libjpeg's source, a buffer at a time; its end, as libjpeg's own sources end a
// file, is an end-of-picture marker after a warning that the file ended early.
struct JpegSource {
  jpeg_source_mgr manager;
  InputFile* file;
  JOCTET buffer[64 * 1024];
  JOCTET end[2] = {0xFF, JPEG_EOI};
};

boolean JpegFill(j_decompress_ptr c) {
  auto* s = reinterpret_cast<JpegSource*>(c->src);
  const size_t n = s->file->Read(s->buffer, sizeof s->buffer);
  if (n == 0) {
    WARNMS(c, JWRN_JPEG_EOF);
    s->manager.next_input_byte = s->end;
    s->manager.bytes_in_buffer = sizeof s->end;
  } else {
    s->manager.next_input_byte = s->buffer;
    s->manager.bytes_in_buffer = n;
  }
  return TRUE;
}

void JpegSkip(j_decompress_ptr c, long count) {
  auto* s = reinterpret_cast<JpegSource*>(c->src);
  while (count > 0) {
    if (s->manager.bytes_in_buffer == 0) JpegFill(c);
    const size_t take = std::min<size_t>(size_t(count), s->manager.bytes_in_buffer);
    s->manager.next_input_byte += take;
    s->manager.bytes_in_buffer -= take;
    count -= static_cast<long>(take);
  }
}

void JpegNothing(j_decompress_ptr) {}

// Each scan of a progressive JPEG is a pass over every block of the picture, however few bytes
// it takes: a file can repeat one thousands of times. The scans are counted as they come, and
// a picture may have as many as its size leaves time for (about 2 s on one core), never fewer
// than an encoder's usual script needs (10) and never more than a fixed ceiling, far above any
// encoder's, that holds for a picture of a pixel too: each scan costs its header's reading
// whatever its size, and millions of them take seconds.
constexpr int64_t kScanPixels = 1'500'000'000;  // scans times pixels
constexpr int64_t kFewestScans = 12;
constexpr int64_t kMostScans = 1000;

struct JpegWatch {
  jpeg_progress_mgr manager;
  JpegErrors* errors;
  int64_t mostScans;
};

void JpegWatchScans(j_common_ptr c) {
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  auto* watch = reinterpret_cast<JpegWatch*>(c->progress);
  if (d->input_scan_number <= watch->mostScans) return;
  *watch->errors->why = "has more than " + std::to_string(watch->mostScans) +
                        " scans, the most tavren-make decodes in a picture of " +
                        std::to_string(d->image_width) + " x " + std::to_string(d->image_height) +
                        " pixels";
  std::longjmp(watch->errors->jump, 1);
}

bool DecodeJpeg(InputFile& file, int32_t atLeastW, int32_t atLeastH, PictureRead& read,
                std::vector<uint8_t>& profile, int& orientation, std::string& why) {
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  errors.why = &why;
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegFail;
  errors.manager.emit_message = JpegMessage;
  // Made before the jump's mark, so that a jump back to it does not pass over its end.
  const auto source = std::make_unique<JpegSource>();
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  source->file = &file;
  source->manager.init_source = JpegNothing;
  source->manager.fill_input_buffer = JpegFill;
  source->manager.skip_input_data = JpegSkip;
  source->manager.resync_to_restart = jpeg_resync_to_restart;
  source->manager.term_source = JpegNothing;
  cinfo.src = &source->manager;
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  read.width = static_cast<int32_t>(cinfo.image_width);
  read.height = static_cast<int32_t>(cinfo.image_height);
  if (!CheckPictureSize(cinfo.image_width, cinfo.image_height, why)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  JpegWatch watch{{},
                  &errors,
                  std::clamp(kScanPixels / (int64_t{cinfo.image_width} * cinfo.image_height),
                             kFewestScans, kMostScans)};
  watch.manager.progress_monitor = JpegWatchScans;
  cinfo.progress = &watch.manager;
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    why = "is a CMYK JPEG, which tavren-make does not read; save it as RGB";
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 &&
        std::memcmp(m->data, "Exif\0\0", 6) == 0)
      orientation = Orientation(m->data, m->data_length);
  JOCTET* icc = nullptr;
  unsigned int iccLength = 0;
  if (jpeg_read_icc_profile(&cinfo, &icc, &iccLength)) {
    profile.assign(icc, icc + iccLength);
    std::free(icc);
  }
  // The decoder's own scaling is a filter over each 8 x 8 block: a large photo is read at a
  // fraction of its size that still leaves the resampling twice the pixels it makes.
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
  for (unsigned d = 8; d > 1; d /= 2)
    if (cinfo.image_width / d >= 2u * unsigned(atLeastW) &&
        cinfo.image_height / d >= 2u * unsigned(atLeastH)) {
      cinfo.scale_denom = d;
      break;
    }
  cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  read.picture =
      Picture(static_cast<int32_t>(cinfo.output_width), static_cast<int32_t>(cinfo.output_height));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = read.picture.At(0, static_cast<int32_t>(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (errors.truncated) {
    why = "cannot be decoded: the file ends early";
    return false;
  }
  return true;
}

// --- WebP ---

bool DecodeWebp(const std::vector<uint8_t>& bytes, PictureRead& read, std::vector<uint8_t>& profile,
                int& orientation, std::string& why) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) {
    why = "is not a WebP picture that can be read";
    return false;
  }
  read.width = features.width;
  read.height = features.height;
  if (!CheckPictureSize(features.width, features.height, why)) return false;
  if (features.has_animation) {
    why = "is an animated WebP; tavren-make reads still WebP pictures only";
    return false;
  }
  const WebPData data{bytes.data(), bytes.size()};
  if (WebPDemuxer* demux = WebPDemux(&data)) {
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk))
      profile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk))
      orientation = Orientation(chunk.chunk.bytes, chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
    WebPDemuxDelete(demux);
  }
  read.picture = Picture(features.width, features.height);
  if (WebPDecodeBGRAInto(bytes.data(), bytes.size(), read.picture.pixels.data(),
                         read.picture.pixels.size(), features.width * 4) == nullptr) {
    why = "cannot be decoded: the file is truncated or damaged";
    return false;
  }
  return true;
}

// --- GIF ---

int GifRead(GifFileType* gif, GifByteType* out, int n) {
  return static_cast<int>(
      static_cast<InputFile*>(gif->UserData)->Read(out, size_t(std::max(n, 0))));
}

// The first frame on the picture's canvas; what it leaves uncovered, and its transparent
// colour, are transparent.
bool DecodeGif(InputFile& file, PictureRead& read, std::string& why) {
  int status = 0;
  GifFileType* gif = DGifOpen(&file, GifRead, &status);
  if (gif == nullptr) {
    why = std::string("cannot be read: ") + GifErrorString(status);
    return false;
  }
  auto fail = [&](const std::string& reason) {
    why = reason;
    DGifCloseFile(gif, &status);
    return false;
  };
  read.width = gif->SWidth;
  read.height = gif->SHeight;
  if (!CheckPictureSize(gif->SWidth, gif->SHeight, why)) return fail(why);
  int transparent = -1;
  GifRecordType record;
  do {
    if (DGifGetRecordType(gif, &record) == GIF_ERROR)
      return fail("cannot be decoded: the file is truncated or damaged");
    if (record == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* block;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return fail("cannot be decoded: the file is truncated or damaged");
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        GraphicsControlBlock control;
        DGifExtensionToGCB(block[0], block + 1, &control);
        transparent = control.TransparentColor;
      }
      while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
          return fail("cannot be decoded: the file is truncated or damaged");
    } else if (record == TERMINATE_RECORD_TYPE) {
      return fail("holds no frame");
    }
  } while (record != IMAGE_DESC_RECORD_TYPE);
  if (DGifGetImageDesc(gif) == GIF_ERROR)
    return fail("cannot be decoded: the file is truncated or damaged");
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (colours == nullptr) return fail("has no colour table");
  if (frame.Left < 0 || frame.Top < 0 || frame.Width <= 0 || frame.Height <= 0 ||
      int64_t{frame.Left} + frame.Width > gif->SWidth ||
      int64_t{frame.Top} + frame.Height > gif->SHeight)
    return fail("has a frame outside its picture");
  read.picture = Picture(gif->SWidth, gif->SHeight);  // all transparent
  std::vector<GifPixelType> line(size_t(frame.Width));
  std::vector<int32_t> order;
  if (frame.Interlace) {
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
      for (int32_t y = start; y < frame.Height; y += step) order.push_back(y);
  } else {
    for (int32_t y = 0; y < frame.Height; ++y) order.push_back(y);
  }
  for (const int32_t y : order) {
    if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR)
      return fail("cannot be decoded: the file is truncated or damaged");
    for (int32_t x = 0; x < frame.Width; ++x) {
      const int index = line[x];
      if (index == transparent || index >= colours->ColorCount) continue;
      const GifColorType& c = colours->Colors[index];
      uint8_t* p = read.picture.At(frame.Left + x, frame.Top + y);
      p[0] = c.Blue, p[1] = c.Green, p[2] = c.Red, p[3] = 0xFF;
    }
  }
  DGifCloseFile(gif, &status);
  return true;
}

// --- Windows bitmaps, through the show's own decoder ---

// The show's loader caps a bitmap below tavren-make's own limits, so the picture is in them.
bool DecodeBmp(InputFile& file, PictureRead& read, std::string& why) {
  BitmapError error;
  Picture& p = read.picture;
  if (!LoadBitmapFile(file, p.pixels, p.width, p.height, error)) {
    why = "cannot be decoded: " + error.reason;
    return false;
  }
  read.width = p.width;
  read.height = p.height;
  return CheckPictureSize(p.width, p.height, why);
}

bool StartsWith(const std::vector<uint8_t>& bytes, size_t at, std::string_view magic) {
  return bytes.size() >= at + magic.size() &&
         std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

}  // namespace

std::string_view PictureFormatOf(const std::vector<uint8_t>& head) {
  if (StartsWith(head, 0, "\x89PNG\r\n\x1A\n")) return "PNG";
  if (StartsWith(head, 0, "\xFF\xD8\xFF")) return "JPEG";
  if (StartsWith(head, 0, "RIFF") && StartsWith(head, 8, "WEBP")) return "WebP";
  if (StartsWith(head, 0, "GIF87a") || StartsWith(head, 0, "GIF89a")) return "GIF";
  if (StartsWith(head, 0, "BM")) return "BMP";
  return "";
}

bool ReadPicture(const std::string& path, Rgb bars, int32_t atLeastWidth, int32_t atLeastHeight,
                 PictureRead& read, std::string& error) {
  std::string reason;
  const auto file = InputFile::Open(path, reason);
  if (file != nullptr && file->size() > uint64_t(kLargestFile))
    reason = "the file is larger than " + std::to_string(kLargestFile >> 20) + " MiB";
  // The decoders read the file as they go, from its start: only a WebP is read whole, as far
  // as its RIFF header says it goes.
  std::vector<uint8_t> bytes;
  if (file == nullptr || !reason.empty() || !file->ReadAt(0, 12, bytes, reason)) {
    error = path + ": " + reason;
    return false;
  }
  std::string why;
  std::vector<uint8_t> profile;
  int orientation = 1;
  bool ok;
  read.format = PictureFormatOf(bytes);
  if (read.format == "PNG") {
    std::vector<uint8_t*> rows;
    std::vector<uint8_t> passRow;
    ok = DecodePng(*file, read, rows, passRow, profile, orientation, why);
  } else if (read.format == "JPEG") {
    ok = DecodeJpeg(*file, atLeastWidth, atLeastHeight, read, profile, orientation, why);
  } else if (read.format == "WebP") {
    const uint64_t stated = 8 + (uint64_t(bytes[4]) | uint64_t(bytes[5]) << 8 |
                                 uint64_t(bytes[6]) << 16 | uint64_t(bytes[7]) << 24);
    if (!file->ReadAt(0, static_cast<size_t>(std::min(stated, file->size())), bytes, reason)) {
      error = path + ": " + reason;
      return false;
    }
    ok = DecodeWebp(bytes, read, profile, orientation, why);
  } else if (read.format == "GIF") {
    ok = DecodeGif(*file, read, why);
  } else if (read.format == "BMP") {
    ok = DecodeBmp(*file, read, why);
  } else {
    error = path + ": " + std::string(kNotAPicture);
    return false;
  }
  if (!file->error().empty()) {
    error = path + ": " + file->error();
    return false;
  }
  if (!ok) {
    error = path + ": " + read.format + " " + why;
    return false;
  }
  read.converted = ToSrgb(read.picture, profile.data(), profile.size());
  LayOn(read.picture, bars);
  read.picture = Upright(std::move(read.picture), orientation);
  return true;
}

std::vector<uint8_t> EncodePng(const Picture& picture) {
  std::vector<uint8_t> rgb(size_t(picture.width) * size_t(picture.height) * 3);
  for (size_t i = 0, o = 0; o < rgb.size(); i += 4, o += 3) {
    rgb[o] = picture.pixels[i + 2];
    rgb[o + 1] = picture.pixels[i + 1];
    rgb[o + 2] = picture.pixels[i];
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(picture.width);
  image.height = uint32_t(picture.height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) return {};
  std::vector<uint8_t> file(size);
  if (!png_image_write_to_memory(&image, file.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
  file.resize(size);
  return file;
}

}  // namespace make
