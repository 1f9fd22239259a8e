// A file opened by C runtime descriptor whose operations either succeed
// completely or throw an ErrorCode. Reads and writes raw blocks and 16-bit
// little-endian numbers, counts the bytes it writes, and has a count-only
// mode in which writes touch no file.
#pragma once

#include <stdint.h>

class FileStream {
 public:
  enum Mode : int16_t {
    modeRead = 1,
    modeWrite = 2,
    modeCountOnly = 4,
  };

  FileStream() = default;
  // Releases the name. Does not close: owners close explicitly on every path.
  ~FileStream();
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  void setName(const char* name);
  char* copyName() const;  // a new heap copy (free it), or null without a name
  bool hasName() const { return hasName_; }
  bool isOpen() const { return isOpen_; }
  int32_t byteCount() const { return byteCount_; }

  // descriptor 0 opens by name; any other value is adopted.
  void open(int16_t mode, bool ownsDescriptor, int32_t descriptor);
  void close();
  void read(void* buffer, uint32_t count);
  void write(const void* buffer, uint32_t count);
  uint16_t readU16();
  void writeU16(uint16_t value);

  [[noreturn]] static void throwForErrno(int error);

 private:
  void checkReadable() const;
  void checkWritable() const;
  void writeBlock(const void* buffer, uint32_t count);

  bool hasName_ = false;
  char* fileName_ = nullptr;
  bool isOpen_ = false;
  int16_t openMode_ = 0;
  int32_t byteCount_ = 0;
  int32_t descriptor_ = 0;
  bool ownsDescriptor_ = false;
};
