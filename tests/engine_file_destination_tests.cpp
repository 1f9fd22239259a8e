// The file destination's end of a RunWrite run: the last, partial block is
// written and the file flushed, also when that write fails. A named pipe shows
// the flush: FlushFileBuffers on its server end returns only once the client
// has read everything, so a run that flushes cannot return before the reader
// has drained the pipe.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <thread>
#include <vector>

#include "api/Owners.h"
#include "engine/job/CompressionJob.h"
#include "helpers/SettingsCases.h"
#include "helpers/TestImage.h"
#include "helpers/Thrown.h"
#include "support/ErrorCodes.h"

namespace {

// Long enough for any run of a small image to get from its last write to its
// end, were it not held up by a flush.
constexpr DWORD readerPatience = 700;

struct PipeRun {
  ErrorCode code;
  bool returnedBeforeDrained;
};

// Runs the job into the server end of a pipe of the given buffer size, with
// some bytes already in it, while a reader waits; then the reader drains it.
PipeRun runIntoPipe(CompressionJob& job, DWORD bufferSize) {
  const char* pipeName = "\\\\.\\pipe\\kestrel-flush";
  OwnedHandle server(CreateNamedPipeA(pipeName, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT,
                                      1, bufferSize, bufferSize, 0, nullptr));
  EXPECT_TRUE(server.valid());
  OwnedHandle client(CreateFileA(pipeName, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(client.valid());
  ConnectNamedPipe(server.get(), nullptr);
  // Bytes already waiting: the flush has something to wait for however much
  // of the run's own write the pipe takes.
  const std::vector<char> waiting(512, 'k');
  DWORD taken = 0;
  EXPECT_TRUE(WriteFile(server.get(), waiting.data(), DWORD(waiting.size()), &taken, nullptr));
  EXPECT_EQ(taken, waiting.size());
  OwnedHandle runEnded(CreateEventA(nullptr, TRUE, FALSE, nullptr));

  PipeRun outcome = {0, false};
  std::thread reader([&] {
    outcome.returnedBeforeDrained =
        WaitForSingleObject(runEnded.get(), readerPatience) == WAIT_OBJECT_0;
    // Drain until the run has ended, so that a flush waits for nothing longer.
    char bytes[4096];
    do {
      DWORD available = 0;
      DWORD count = 0;
      while (PeekNamedPipe(client.get(), nullptr, 0, nullptr, &available, nullptr) &&
             available > 0 && ReadFile(client.get(), bytes, sizeof bytes, &count, nullptr)) {
      }
    } while (WaitForSingleObject(runEnded.get(), 10) == WAIT_TIMEOUT);
  });
  job.setOutputFile(server.get());
  job.setMode(RunWrite);
  outcome.code = codeThrownBy([&] { job.run(); });
  SetEvent(runEnded.get());
  reader.join();
  return outcome;
}

TEST(FileDestination, FlushesAfterTheLastWriteEvenWhenItFails) {
  // One partial block of more than 1024 bytes: the only write is the last.
  TestImage image = colourImage(48, 48);
  auto job = std::make_unique<CompressionJob>(image.width, image.height, image.pixels.data(),
                                              image.rowBytes, nullptr, 0);
  applySettings(*job, settingsWith(95));
  job->setMode(RunMeasure);
  job->run();
  ASSERT_GT(job->bytesWritten, 1024u);
  ASSERT_LT(job->bytesWritten, 4096u);

  const struct Case {
    const char* what;
    DWORD pipeBuffer;
    ErrorCode code;
  } cases[] = {
      {"the pipe has room for the whole block", 8192, 0},
      {"the pipe has room for part of it: a short write", 1024, errIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PipeRun run = runIntoPipe(*job, c.pipeBuffer);
    EXPECT_EQ(run.code, c.code);
    EXPECT_FALSE(run.returnedBeforeDrained) << "the run did not wait for its flush";
  }
}

}  // namespace
