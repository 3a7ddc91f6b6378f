#pragma once
// PNG files written row by row: 8-bit red, green and blue, rows top to bottom. Only one row
// is held at a time, so pictures of any height cost the same memory. The picture goes to a
// file or into a byte string (a reply of the web server).
//
// One writer belongs to one thread. A writer that failed stays failed; Finish then removes
// what it wrote to a file.
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

class PngWriter {
 public:
  PngWriter() = default;
  ~PngWriter();  // abandons an unfinished picture (its file is removed)
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // Starts a `width` x `height` picture in file `path` (replaced when it exists). False
  // with the reason in error() when it cannot be created or the size is not positive.
  bool Create(const std::string& path, int width, int height);
  // Starts a `width` x `height` picture whose bytes are appended to `out`, which must
  // outlive the writer (after a failure it holds a partial picture: discard it).
  bool CreateInMemory(std::string* out, int width, int height);
  // Appends the next row: width x 3 bytes. False once the writer has failed.
  bool WriteRow(const uint8_t* rgb);
  // Ends the picture. False (and a file removed) when fewer rows than the height were
  // written or anything failed.
  bool Finish();

  int width() const { return width_; }
  int height() const { return height_; }
  int rowsWritten() const { return rows_; }
  const std::string& error() const { return error_; }

 private:
  bool Start(int width, int height);
  void Abandon();
  void Fail(const char* why);

  void* png_ = nullptr;   // the encoder's state (png_structp)
  void* info_ = nullptr;  // png_infop
  std::FILE* file_ = nullptr;
  std::string path_;
  std::string* memory_ = nullptr;
  int width_ = 0, height_ = 0, rows_ = 0;
  bool failed_ = false;
  std::string error_;
};

}  // namespace platform
