// The error manager given to every codec object: fatal errors destroy the
// object and throw errGeneric (errNoMemory when the library's memory ran
// out); warnings are only counted; nothing is printed.
#pragma once

#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

// Fills err as jpeg_std_error does, then installs the three callbacks below.
// Call it, store the result in the object's err, and only then create it.
jpeg_error_mgr* initErrorManager(jpeg_error_mgr* err);

// Ends a codec run from inside a callback the library's way: the object is
// destroyed and errGeneric is thrown. Never returns.
[[noreturn]] void abortCodec(j_common_ptr cinfo, int messageCode);

// Owns a compressor or decompressor: destroys it on every path out of the scope
// (a second jpeg_destroy after the error exit has emptied it does nothing).
template <typename CodecStruct>
class CodecObject {
 public:
  CodecObject() { codec.err = initErrorManager(&errors); }
  ~CodecObject() { jpeg_destroy(reinterpret_cast<j_common_ptr>(&codec)); }
  CodecObject(const CodecObject&) = delete;
  CodecObject& operator=(const CodecObject&) = delete;

  CodecStruct* get() { return &codec; }
  CodecStruct* operator->() { return &codec; }
  jpeg_error_mgr& errorManager() { return errors; }

 private:
  jpeg_error_mgr errors;
  CodecStruct codec = {};
};

using Decompressor = CodecObject<jpeg_decompress_struct>;
using Compressor = CodecObject<jpeg_compress_struct>;
