/*
 * Encodes an 8-bit RGB PNG row by row with libpng, either into a file or appended to a string.
 * `Create` or `CreateInMemory` writes the header. `WriteRow` must then be called exactly `height`
 * times before `Finish`. The first failure is recorded in `error_` and makes later calls fail.
 * `Abandon`, also run by the destructor, frees the encoder, closes the file and deletes a partly
 * written one. libpng messages reach `error_` through a per-thread buffer filled by `OnError`.
 */
#include "framework/platform/image/PngWriter.h"

#include <png.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// The encoder reports errors by longjmp to the last setjmp of its jump buffer; every
// function below that calls it sets one and holds no object with a destructor.
struct ErrorText {
  // `snprintf` truncates longer messages to fit.
  char text[160];
};

void OnError(png_structp png, png_const_charp message) {
  auto* e = static_cast<ErrorText*>(png_get_error_ptr(png));
  if (e) std::snprintf(e->text, sizeof e->text, "%s", message ? message : "encoder error");
  // Jumps back to the `setjmp` of whichever helper below made the failing call.
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void WriteToString(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void FlushNothing(png_structp) {}

// Per thread, so writers on different threads do not mix up their messages. It is cleared before
// each encoder call.
thread_local ErrorText lastError;

bool WriteHeader(png_structp png, png_infop info, int width, int height) {
  // The helper returns false when the encoder jumps back here on an error.
  if (setjmp(png_jmpbuf(png))) return false;
  // 8-bit RGB, so each row passed to `WriteRow` must hold `width * 3` bytes.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  return true;
}

bool WriteOneRow(png_structp png, const uint8_t* rgb) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, const_cast<png_bytep>(rgb));
  return true;
}

bool WriteEnd(png_structp png) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

PngWriter::~PngWriter() { Abandon(); }

void PngWriter::Fail(const char* why) {
  // Only the first reason is kept. Later failures do not overwrite it.
  if (!failed_) error_ = why;
  failed_ = true;
}

bool PngWriter::Create(const std::string& path, int width, int height) {
  // Drops any unfinished previous picture, deleting its file, before starting again.
  Abandon();
  failed_ = false;
  error_.clear();
  if (width <= 0 || height <= 0) {
    Fail("empty picture");
    return false;
  }
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    Fail(std::strerror(errno));
    return false;
  }
  // Recorded only after the open succeeds, so `Abandon` deletes the file on any later failure.
  path_ = path;
  if (!Start(width, height)) {
    Abandon();
    return false;
  }
  return true;
}

bool PngWriter::CreateInMemory(std::string* out, int width, int height) {
  Abandon();
  failed_ = false;
  error_.clear();
  if (!out || width <= 0 || height <= 0) {
    Fail("empty picture");
    return false;
  }
  memory_ = out;
  if (!Start(width, height)) {
    Abandon();
    return false;
  }
  return true;
}

bool PngWriter::Start(int width, int height) {
  lastError.text[0] = 0;
  // `lastError` becomes the encoder's error pointer, which `OnError` reads.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &lastError, OnError, OnWarning);
  if (!png) {
    Fail("encoder cannot be made");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Stored before `info` is checked, so `Abandon` frees the write struct even when the info struct
  // could not be made.
  png_ = png;
  info_ = info;
  if (!info) {
    Fail("encoder cannot be made");
    return false;
  }
  if (file_) {
    png_init_io(png, file_);
  } else {
    // Output in memory is appended to `*memory_`. A failure leaves whatever was already appended
    // in the string.
    png_set_write_fn(png, memory_, WriteToString, FlushNothing);
  }
  width_ = width;
  height_ = height;
  rows_ = 0;
  if (!WriteHeader(png, info, width, height)) {
    Fail(lastError.text[0] ? lastError.text : "header cannot be written");
    return false;
  }
  return true;
}

bool PngWriter::WriteRow(const uint8_t* rgb) {
  if (failed_ || !png_) return false;
  // The row count is checked against the height given at creation.
  if (rows_ >= height_) {
    Fail("more rows than the picture's height");
    return false;
  }
  lastError.text[0] = 0;
  if (!WriteOneRow(static_cast<png_structp>(png_), rgb)) {
    Fail(lastError.text[0] ? lastError.text : "row cannot be written");
    return false;
  }
  ++rows_;
  return true;
}

bool PngWriter::Finish() {
  bool ok = !failed_ && png_ != nullptr;
  // `Finish` succeeds only after exactly `height` rows. For example, 9 of 10 rows fails and the
  // file is deleted.
  if (ok && rows_ != height_) {
    Fail("fewer rows than the picture's height");
    ok = false;
  }
  if (ok) {
    lastError.text[0] = 0;
    ok = WriteEnd(static_cast<png_structp>(png_));
    if (!ok) Fail(lastError.text[0] ? lastError.text : "end cannot be written");
  }
  if (ok && file_) {
    std::FILE* f = file_;
    // `file_` is cleared before `fclose` so that `Abandon` never closes the file a second time.
    // Because `path_` is still set, a failed close still deletes the file.
    file_ = nullptr;
    if (std::fclose(f) != 0) {
      Fail("file cannot be closed");
      ok = false;
      file_ = nullptr;
    }
  }
  if (ok) {
    png_structp png = static_cast<png_structp>(png_);
    png_infop info = static_cast<png_infop>(info_);
    png_destroy_write_struct(&png, &info);
    png_ = info_ = nullptr;
    // Clearing the path keeps the finished file from being deleted by a later `Abandon` or by the
    // destructor.
    path_.clear();
    memory_ = nullptr;
    return true;
  }
  Abandon();
  return false;
}

void PngWriter::Abandon() {
  if (png_) {
    png_structp png = static_cast<png_structp>(png_);
    png_infop info = static_cast<png_infop>(info_);
    // A null info struct is passed as a null pointer.
    png_destroy_write_struct(&png, info ? &info : nullptr);
  }
  png_ = info_ = nullptr;
  if (file_) std::fclose(file_);
  file_ = nullptr;
  // Deletes the partial file of a picture that was not finished.
  if (!path_.empty()) std::remove(path_.c_str());
  path_.clear();
  memory_ = nullptr;
}

}  // namespace platform
