// One conversation of the host with a module about one document: the host's
// FormatRecord (and AboutRecord), the callbacks behind it and the handles lent
// to the module. advanceState serves the pixels of the document being saved,
// or takes in the pixels of the document being read. The module is called on
// the thread that made the session; the owner window belongs to that thread.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "api/HostApi.h"
#include "host/Document.h"
#include "host/HostHandles.h"
#include "host/PixelTransfer.h"
#include "host/PluginModule.h"

// What advanceState answers when it cannot do what the record asks.
constexpr OSErr hostTransferRefused = -50;
// What call answers when no module is loaded: nothing was called.
constexpr OSErr hostNoModule = -1;

class HostSession {
 public:
  HostSession(PluginModule& module, HWND owner);
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  FormatRecord& record() { return record_; }
  AboutRecord& aboutRecord() { return about_; }
  HostHandles& handles() { return handles_; }
  PluginModule& module() { return module_; }

  // Calls the module for one selector with the FormatRecord (the AboutRecord
  // for About). The result word starts at `resultIn`; its final value is
  // answered (hostNoModule when the module is not loaded).
  OSErr call(int16_t selector, OSErr resultIn = noErr);

  // Puts the full path of the file (UTF-8) into fileSpec in the form that the
  // module can open (host/AnsiPath.h). False when it has no full path shorter
  // than MAX_PATH, or no such form; with `nameOnly` (a save, which the module
  // writes through dataFork) a name without an ANSI form leaves the path empty
  // rather than naming another file.
  bool setFileSpec(const std::string& path, std::string* error, bool nameOnly = false);

  // Describes the document in the record (mode, size, depth 8, channels, 72
  // dpi) and serves its pixels to advanceState from now on.
  void serveDocument(const Document* document);
  // From now on pixels handed over by the module (advanceState, or data and
  // theRect left after a read selector) go into `target`, which is made from
  // the record's description when the first pixels arrive.
  void receiveDocument(Document* target);
  // After a read selector: takes the pixels that data and theRect offer, if
  // any. False with a reason when the description or the layout is unsound.
  bool takeDeliveredPixels(std::string* error);

  // The module's record kept with the document: put into revertInfo, or read back.
  bool setRevertInfo(const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> revertInfoBytes() const;
  // The document's metadata record, kept as revertInfo is. The bytes read
  // back are empty when the module left none, or a record whose header does
  // not fit its handle.
  bool setMetadata(const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> metadataBytes() const;

  // Every request that advanceState answered or refused, in order.
  std::vector<PixelTransfer> requests;
  // Why the last refused transfer was refused.
  std::string lastRefusal;

 private:
  friend struct SessionCallbacks;
  OSErr advanceState();
  bool makeIncomingDocument(std::string* error);

  PluginModule& module_;
  PlatformData platform_ = {};
  FormatRecord record_ = {};
  AboutRecord about_ = {};
  HostFileSpec fileSpec_ = {};
  HostHandles handles_;
  const Document* served_ = nullptr;
  Document* incoming_ = nullptr;
};
