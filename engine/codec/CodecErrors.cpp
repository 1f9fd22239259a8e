#include "engine/codec/CodecErrors.h"

#include <jerror.h>

#include "support/ErrorCodes.h"

namespace {

// The library must never get control back after a fatal error; the object is
// emptied first so that its owner's second jpeg_destroy is harmless.
// The library's own memory running out is said as such, not as an unknown
// error: on a large image it is what the user can do something about.
[[noreturn]] void codecErrorExit(j_common_ptr cinfo) {
  const bool outOfMemory = cinfo->err->msg_code == JERR_OUT_OF_MEMORY;
  jpeg_destroy(cinfo);
  throw outOfMemory ? errNoMemory : errGeneric;
}

void codecEmitMessage(j_common_ptr cinfo, int msgLevel) {
  if (msgLevel < 0) cinfo->err->num_warnings++;
}

void codecOutputMessage(j_common_ptr cinfo) {
  char discarded[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, discarded);
}

}  // namespace

jpeg_error_mgr* initErrorManager(jpeg_error_mgr* err) {
  jpeg_std_error(err);
  err->error_exit = codecErrorExit;
  err->emit_message = codecEmitMessage;
  err->output_message = codecOutputMessage;
  return err;
}

void abortCodec(j_common_ptr cinfo, int messageCode) {
  cinfo->err->msg_code = messageCode;
  cinfo->err->error_exit(cinfo);
  throw errGeneric;  // error_exit does not return; this keeps [[noreturn]] honest
}
