/*
 * Holds the records a module sees during one sequence and answers its callbacks. call makes the
 * session the active one on its thread while the module runs, so that the context-free callbacks
 * can find it. Pixels then flow one way: out of the document given to serveDocument, or into the
 * one given to receiveDocument, and each of these calls ends the other's role. One of them must
 * come before the module asks for pixels, or advanceState refuses.
 */
#include "host/HostSession.h"

#include <stdio.h>

#include "api/MetadataRecord.h"
#include "host/AnsiPath.h"
#include "host/HostBuffers.h"

namespace {

// The callbacks carry no context: they reach the session whose call is on
// their own thread's stack. A batch runs sessions on several threads at once.
thread_local HostSession* activeSession = nullptr;

// Buffer memory a host offers in the Prepare selectors; Kestrel takes none.
constexpr int32_t offeredBufferMemory = 64 << 20;

}  // namespace

struct SessionCallbacks {
  // Outside a call, or on a thread that is not running one, there is no active session; the module
  // then gets a refusal here and a null handle from newHandle.
  static OSErr __cdecl advanceState() {
    return activeSession ? activeSession->advanceState() : hostTransferRefused;
  }
  static Handle __cdecl newHandle(int32_t size) {
    return activeSession ? activeSession->handles_.newHandle(size) : nullptr;
  }
};

HostSession::HostSession(PluginModule& module, HWND owner) : module_(module) {
  platform_.hwnd = owner;
  record_.bufferProcs = hostBufferProcs();
  record_.advanceState = SessionCallbacks::advanceState;
  record_.hostNewHdl = SessionCallbacks::newHandle;
  // The records point at members of this same object, which is why a session must not be copied.
  record_.platformData = &platform_;
  record_.keepsMetadata = 1;
  record_.maxData = offeredBufferMemory;
  // No resolution known until a document or a file gives one.
  record_.imageHRes = record_.imageVRes = 0;
  for (int16_t plane = 0; plane < 16; plane++) record_.planeMap[plane] = plane;
  fileSpec_.version = 1;
  record_.fileSpec = &fileSpec_;
  about_.platformData = &platform_;
}

OSErr HostSession::call(int16_t selector, OSErr resultIn) {
  if (!module_.entry()) return hostNoModule;
  OSErr result = resultIn;
  // The earlier session is put back afterwards rather than null, so a call made while another
  // session's call is still running on this thread leaves the outer one's callbacks working.
  HostSession* previous = activeSession;
  activeSession = this;
  void* parameters =
      selector == formatSelectorAbout ? static_cast<void*>(&about_) : static_cast<void*>(&record_);
  module_.entry()(selector, parameters, module_.dataWord(), &result);
  activeSession = previous;
  return result;
}

bool HostSession::setFileSpec(const std::string& path, std::string* error, bool nameOnly) {
  std::string ansi;
  const AnsiPathOutcome outcome = ansiPathFor(path, &ansi, error);
  if (outcome == AnsiPathOutcome::invalid) return false;
  if (outcome == AnsiPathOutcome::noAnsiForm && !nameOnly) return false;
  // With nameOnly a missing ANSI form is accepted, so a reason already written must be cleared:
  // callers pass the report's hostError, where any text means failure.
  error->clear();
  snprintf(fileSpec_.path, sizeof fileSpec_.path, "%s", ansi.c_str());
  return true;
}

void HostSession::serveDocument(const Document* document) {
  served_ = document;
  incoming_ = nullptr;
  record_.imageMode = document->mode();
  record_.imageSize.v = int16_t(document->height());
  record_.imageSize.h = int16_t(document->width());
  record_.depth = 8;
  record_.planes = int16_t(document->channels());
  record_.imageHRes = document->hRes;
  record_.imageVRes = document->vRes;
}

void HostSession::receiveDocument(Document* target) {
  incoming_ = target;
  served_ = nullptr;
}

bool HostSession::makeIncomingDocument(std::string* error) {
  // The document is made once, from the record as it stands when the first pixels arrive; later
  // bands go into that same document.
  if (!incoming_->empty()) return true;
  if (record_.depth != 8) {
    *error = "the module describes a depth of " + std::to_string(record_.depth) + " bits, not 8";
    return false;
  }
  return incoming_->create(record_.imageSize.h, record_.imageSize.v, record_.imageMode,
                           record_.planes, error);
}

bool HostSession::takeDeliveredPixels(std::string* error) {
  const HostRect& rect = record_.theRect;
  // Nothing offered is a success, not an error, so callers can ask after any read selector.
  if (!incoming_ || !record_.data || rect.bottom <= rect.top || rect.right <= rect.left)
    return true;
  if (!makeIncomingDocument(error)) return false;
  *error = copyBufferToDocument(static_cast<const uint8_t*>(record_.data), transferOf(record_),
                                incoming_);
  return error->empty();
}

OSErr HostSession::advanceState() {
  const PixelTransfer transfer = transferOf(record_);
  // Logged before it is tried, so refused requests are kept as well.
  requests.push_back(transfer);
  std::string refusal;
  if (served_) {
    refusal = copyDocumentToBuffer(*served_, transfer, static_cast<uint8_t*>(record_.data));
  } else if (incoming_) {
    if (makeIncomingDocument(&refusal))
      refusal =
          copyBufferToDocument(static_cast<const uint8_t*>(record_.data), transfer, incoming_);
  } else {
    refusal = "there is no document";
  }
  if (refusal.empty()) return noErr;
  lastRefusal = refusal;
  return hostTransferRefused;
}

bool HostSession::setRevertInfo(const std::vector<uint8_t>& bytes) {
  // An empty record becomes a null handle, which counts as success; false means only that no block
  // could be had.
  if (bytes.empty()) {
    record_.revertInfo = nullptr;
    return true;
  }
  record_.revertInfo = handles_.newHandleWith(bytes);
  return record_.revertInfo != nullptr;
}

std::vector<uint8_t> HostSession::revertInfoBytes() const {
  return record_.revertInfo ? handles_.bytesOf(record_.revertInfo) : std::vector<uint8_t>();
}

bool HostSession::setMetadata(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) {
    record_.metadata = nullptr;
    return true;
  }
  record_.metadata = handles_.newHandleWith(bytes);
  return record_.metadata != nullptr;
}

std::vector<uint8_t> HostSession::metadataBytes() const {
  if (!record_.metadata) return {};
  std::vector<uint8_t> bytes = handles_.bytesOf(record_.metadata);
  const uint32_t total = metadataRecordTotal(bytes.data(), bytes.size());
  if (total == 0) return {};
  // A handle may be larger than the record in it, so the copy is cut to the total its header
  // gives.
  bytes.resize(total);
  return bytes;
}
