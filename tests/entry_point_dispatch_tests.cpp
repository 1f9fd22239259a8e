// ENTRYPOINT of the real Kestrel4.dll as a host meets it: the state block in
// the data word, the selector table, the host test of the Prepare selectors,
// and the result word and "ALERT" box of a failure.
#include <gtest/gtest.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "helpers/AboutBoxDriver.h"
#include "helpers/GuardedBuffer.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/OptionsDialogDriver.h"
#include "helpers/ScratchFile.h"
#include "host/AlertWatcher.h"
#include "host/HostSession.h"
#include "host/HostWindow.h"
#include "shell/OwnerWindow.h"
#include "shell/PluginGlobals.h"

namespace {

// The alert texts as the user reads them, typos included.
const char ioErrorText[] = "The operation could not be completed because of an I/O error.";
const char noMemoryText[] =
    "The operation could not be completed because there was not enough memory.";
const char unknownErrorText[] = "The operation could not be completed because of an unkown error.";

Handle __cdecl noHandle(int32_t) { return nullptr; }
OSErr __cdecl failingAdvanceState() { return -1; }

class EntryPoint : public ::testing::Test {
 public:
  PluginGlobals* globals() {
    return reinterpret_cast<GlobalsHeader*>(*kestrelModule().dataWord())->globals;
  }
  // A 40 × 30 RGB document for the save selectors.
  void serveSmallDocument(HostSession& session) {
    std::string error;
    ASSERT_TRUE(document.create(40, 30, plugInModeRGBColor, 3, &error)) << error;
    session.serveDocument(&document);
  }

 protected:
  HostWindow window;
  AlertWatcher alerts;
  Document document;
};

TEST_F(EntryPoint, FirstCallMayBeAboutAndCreatesTheStateBlock) {
  PluginModule fresh;
  std::string error;
  ASSERT_TRUE(fresh.load(testProgramFolder() + "Kestrel4.dll", &error)) << error;
  ASSERT_EQ(*fresh.dataWord(), 0);
  // The box closes on a click, not on Cancel.
  AboutBoxDriver closeAbout({postClick});
  HostSession session(fresh, window.handle());

  EXPECT_EQ(session.call(formatSelectorAbout), noErr);
  ASSERT_NE(*fresh.dataWord(), 0);
  const auto* header = reinterpret_cast<const GlobalsHeader*>(*fresh.dataWord());
  EXPECT_EQ(memcmp(header->tag, "OTOF", 4), 0);
  ASSERT_NE(header->globals, nullptr);
  EXPECT_EQ(header->globals->formatRecord, &session.aboutRecord());
  EXPECT_EQ(header->globals->errorCode, 0);
  EXPECT_EQ(header->globals->imageBuffer, nullptr);

  // Later calls keep the same block.
  const intptr_t word = *fresh.dataWord();
  EXPECT_EQ(session.call(formatSelectorEstimatePrepare), noErr);
  EXPECT_EQ(*fresh.dataWord(), word);
  EXPECT_EQ(header->globals->formatRecord, &session.record());
  EXPECT_EQ(alerts.count(), 0u);
}

TEST_F(EntryPoint, SelectorsOutsideTheTableAreBadParameters) {
  HostSession session(kestrelModule(), window.handle());
  for (const int16_t selector : {18, 19, 100, 32767, -1, -32768}) {
    EXPECT_EQ(session.call(selector), formatBadParameters) << selector;
  }
  EXPECT_EQ(alerts.count(), 0u);
}

TEST_F(EntryPoint, PrepareSelectorsTestTheHost) {
  enum Missing { AdvanceState, BufferProcs, NewHandle };
  for (const int16_t selector :
       {formatSelectorReadPrepare, formatSelectorOptionsPrepare, formatSelectorEstimatePrepare}) {
    for (const Missing missing : {AdvanceState, BufferProcs, NewHandle}) {
      SCOPED_TRACE(testing::Message() << "selector " << selector << ", missing " << missing);
      HostSession session(kestrelModule(), window.handle());
      FormatRecord& record = session.record();
      if (missing == AdvanceState) record.advanceState = nullptr;
      if (missing == BufferProcs) record.bufferProcs = nullptr;
      if (missing == NewHandle) record.hostNewHdl = nullptr;
      const int32_t offered = record.maxData;
      EXPECT_EQ(session.call(selector), errPlugInHostInsufficient);
      EXPECT_EQ(record.maxData, offered) << "returns before the handler";
    }
    HostSession sufficient(kestrelModule(), window.handle());
    EXPECT_EQ(sufficient.call(selector), noErr) << selector;
    EXPECT_EQ(sufficient.record().maxData, 0) << "takes none of the host's buffer memory";
  }
  // WritePrepare has no host test.
  HostSession bare(kestrelModule(), window.handle());
  bare.record().advanceState = nullptr;
  bare.record().bufferProcs = nullptr;
  bare.record().hostNewHdl = nullptr;
  EXPECT_EQ(bare.call(formatSelectorWritePrepare), noErr);
  EXPECT_EQ(bare.record().maxData, 0);
  EXPECT_EQ(alerts.count(), 0u);
}

TEST_F(EntryPoint, EachFailureShowsExactlyOneAlert) {
  const struct Case {
    const char* what;
    int16_t selector;
    void (*arrange)(HostSession&, EntryPoint&);
    int code;
    const char* text;
  } cases[] = {
      {"ReadStart on a missing file", formatSelectorReadStart,
       [](HostSession& session, EntryPoint&) {
         std::string error;
         ASSERT_TRUE(session.setFileSpec("Z:\\no\\such\\folder\\missing.jpg", &error));
       },
       7, ioErrorText},
      {"ReadStart when the host gives no record", formatSelectorReadStart,
       [](HostSession& session, EntryPoint&) { session.record().hostNewHdl = noHandle; }, 2,
       noMemoryText},
      {"OptionsStart when the host gives no record", formatSelectorOptionsStart,
       [](HostSession& session, EntryPoint& test) {
         test.serveSmallDocument(session);
         session.record().hostNewHdl = noHandle;
       },
       2, noMemoryText},
      {"WriteStart when the host delivers no pixels", formatSelectorWriteStart,
       [](HostSession& session, EntryPoint& test) {
         test.serveSmallDocument(session);
         session.record().advanceState = failingAdvanceState;
       },
       1, unknownErrorText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    alerts.clear();
    HostSession session(kestrelModule(), window.handle());
    c.arrange(session, *this);
    EXPECT_EQ(session.call(c.selector), 1);
    ASSERT_EQ(alerts.count(), 1u);
    const SeenDialog alert = alerts.seen()[0];
    EXPECT_EQ(alert.caption, "ALERT");
    EXPECT_EQ(alert.text, std::string(c.text) + " #" + std::to_string(c.code));
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(alert.owner, window.handle()) << "owned by the host's window";
    EXPECT_EQ(globals()->errorCode, c.code);
  }
}

TEST_F(EntryPoint, ResultWordFromTheHostIsKept) {
  HostSession session(kestrelModule(), window.handle());
  std::string error;
  ASSERT_TRUE(session.setFileSpec("Z:\\no\\such\\folder\\missing.jpg", &error));
  // A failure caught while the host's word is already non-zero: no alert, the word stays.
  EXPECT_EQ(session.call(formatSelectorReadStart, -5), -5);
  EXPECT_EQ(globals()->errorCode, 7);
  // Success never writes noErr over the host's word.
  EXPECT_EQ(session.call(formatSelectorEstimatePrepare, 42), 42);
  EXPECT_EQ(alerts.count(), 0u);
}

TEST_F(EntryPoint, StateIsCarriedBetweenCalls) {
  HostSession session(kestrelModule(), window.handle());
  std::string error;
  ASSERT_TRUE(session.setFileSpec(testImage("testorig.jpg"), &error)) << error;
  ASSERT_EQ(session.call(formatSelectorReadStart), noErr);
  uint8_t* const buffer = globals()->imageBuffer;
  ASSERT_NE(buffer, nullptr);

  // A failing call of another selector neither loses the buffer nor leaves
  // its code for the next call.
  HostSession other(kestrelModule(), window.handle());
  other.record().hostNewHdl = noHandle;
  EXPECT_EQ(other.call(formatSelectorOptionsStart), 1);
  EXPECT_EQ(globals()->errorCode, 2);
  EXPECT_EQ(globals()->imageBuffer, buffer);
  EXPECT_EQ(session.call(formatSelectorEstimatePrepare), noErr);
  EXPECT_EQ(globals()->errorCode, 0);
  EXPECT_EQ(globals()->imageBuffer, buffer);
  EXPECT_EQ(globals()->formatRecord, &session.record());

  EXPECT_EQ(session.call(formatSelectorReadFinish), noErr);
  EXPECT_EQ(globals()->imageBuffer, nullptr);
  EXPECT_EQ(alerts.count(), 1u);
}

// FilterFile offers every file to ReadStart without looking at it: neither a
// missing file nor one that is no JPEG is turned away, and nothing is made.
TEST_F(EntryPoint, FilterFileAcceptsEveryFileUnseen) {
  ScratchFile notJpeg;
  ASSERT_TRUE(writeWholeFile(notJpeg.path(), "P5 1 1 255 x", 12));
  for (const std::string& path :
       {std::string("Z:\\no\\such\\folder\\missing.jpg"), std::string(notJpeg.path())}) {
    SCOPED_TRACE(path);
    HostSession session(kestrelModule(), window.handle());
    std::string error;
    ASSERT_TRUE(session.setFileSpec(path, &error)) << error;
    EXPECT_EQ(session.call(formatSelectorFilterFile), noErr);
    EXPECT_EQ(session.record().revertInfo, nullptr);
  }
  EXPECT_EQ(alerts.count(), 0u);
}

// The Continue and Finish selectors of the options and estimate sequences
// leave the host no buffer to read; those of the write sequence do nothing.
TEST_F(EntryPoint, ContinueAndFinishSelectorsClearDataOrLeaveIt) {
  uint8_t hostBytes[16] = {};
  const struct Case {
    int16_t selector;
    bool clears;
  } cases[] = {
      {formatSelectorOptionsContinue, true},  {formatSelectorOptionsFinish, true},
      {formatSelectorEstimateContinue, true}, {formatSelectorEstimateFinish, true},
      {formatSelectorWriteContinue, false},   {formatSelectorWriteFinish, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    HostSession session(kestrelModule(), window.handle());
    session.record().data = hostBytes;
    EXPECT_EQ(session.call(c.selector), noErr);
    EXPECT_EQ(session.record().data, c.clears ? nullptr : hostBytes);
  }
  EXPECT_EQ(alerts.count(), 0u);
}

// The alert's owner comes from the record that the selector really hands
// over: an AboutRecord ends where a FormatRecord's platformData would begin,
// so reading it as a FormatRecord faults on the guard page.
TEST(OwnerWindow, IsReadFromTheRecordOfTheSelector) {
  const HWND host = reinterpret_cast<HWND>(0x2468);
  PlatformData platform = {host};
  GuardedBuffer aboutBlock(sizeof(AboutRecord));
  auto* about = new (aboutBlock.get()) AboutRecord{0, &platform};
  EXPECT_EQ(ownerWindow(formatSelectorAbout, about), host);
  about->platformData = nullptr;
  EXPECT_EQ(ownerWindow(formatSelectorAbout, about), nullptr);

  FormatRecord record = {};
  record.platformData = &platform;
  for (const int16_t selector :
       {int16_t(formatSelectorReadStart), int16_t(formatSelectorWriteStart), int16_t(99)}) {
    EXPECT_EQ(ownerWindow(selector, &record), host) << selector;
  }
  record.platformData = nullptr;
  EXPECT_EQ(ownerWindow(formatSelectorOptionsStart, &record), nullptr);
}

TEST_F(EntryPoint, CancelledDialogIsSilent) {
  HostSession session(kestrelModule(), window.handle());
  serveSmallDocument(session);
  OptionsDialogDriver driver([](DialogHand& hand) { hand.click(IDCANCEL); });
  EXPECT_EQ(session.call(formatSelectorOptionsStart), 1);
  EXPECT_TRUE(driver.sawDialog());
  EXPECT_FALSE(driver.hadToCancel());
  EXPECT_EQ(globals()->errorCode, 3);
  EXPECT_EQ(alerts.count(), 0u) << "the user's Cancel is no failure to report";
}

}  // namespace
