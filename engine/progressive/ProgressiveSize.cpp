/*
 * Computes the byte size of progressive JPEG files by cutting scan scripts into jobs, coding the
 * jobs on several threads and summing their counts. Both public paths fill a JobBoard with jobs
 * and an equal number of result slots, start helpers on it, and let the calling thread work
 * through the same queue. Threads claim jobs through an interlocked counter and report failure
 * through shared flags, which also stop jobs already running. Only after the helpers have ended
 * are the flags turned into an exception or the slots added up.
 */
#include "engine/progressive/ProgressiveSize.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/progressive/ScanJobCoding.h"
#include "engine/threads/HelperThreads.h"
#include "support/ErrorCodes.h"

namespace {

volatile LONG codingThreads = 0;

// The jobs of one size and what they answered; the threads take the jobs in
// order, heaviest first, each answering into its own slot.
struct JobBoard {
  const ProgressiveInput* input;
  std::vector<ScanJob> jobs;
  // Sized before any thread starts and not resized while they run, so each thread can write its
  // own element without a lock.
  std::vector<uint64_t> bytes;
  volatile LONG next = 0;
  volatile LONG failed = 0;
  // Zero means no error recorded. The compare-exchange from 0 lets only the first code in, so
  // later failures cannot replace it.
  volatile LONG firstError = 0;
  const volatile LONG* abandoned;
};

void codeOne(JobBoard& board, size_t index) {
  try {
    board.bytes[index] =
        codeScanJob(*board.input, board.jobs[index], {board.abandoned, &board.failed});
    return;
  } catch (ErrorCode code) {
    // A job stopped because another failed or the size was abandoned has
    // nothing to add; the first real failure is the answer.
    if (code != errUserCanceled) InterlockedCompareExchange(&board.firstError, code, 0);
  } catch (const std::bad_alloc&) {
    InterlockedCompareExchange(&board.firstError, errNoMemory, 0);
  }
  // Reached only after an exception. Setting this stops the other threads from claiming jobs and
  // raises the stop that running jobs poll.
  InterlockedExchange(&board.failed, 1);
}

void codeJobs(JobBoard& board) {
  InterlockedIncrement(&codingThreads);
  for (;;) {
    // The increment hands each index to one thread: with next at 0 the first caller gets 0 and the
    // second 1. Threads that find the queue empty still increment, so next may end above the
    // number of jobs.
    const LONG index = InterlockedIncrement(&board.next) - 1;
    if (size_t(index) >= board.jobs.size() || board.failed || *board.abandoned) break;
    codeOne(board, size_t(index));
  }
  InterlockedDecrement(&codingThreads);
}

unsigned __stdcall helperMain(void* context) {
  codeJobs(*static_cast<JobBoard*>(context));
  return 0;
}

ComponentBlocks blocksOf(const CoefficientPlanes& planes) {
  ComponentBlocks blocks;
  // Widened before the multiplication so that the product is formed in 64 bits.
  for (int i = 0; i < planes.count && i < MAX_COMPONENTS; i++)
    blocks.blocks[i] = uint64_t(planes.planes[i].rowCount) * planes.planes[i].blocksPerRow;
  return blocks;
}

// The size takes at least its heaviest job's time: more threads than it takes
// to code the rest in that time only crowd the processors the caller's other
// work shares.
unsigned threadsWanted(const std::vector<ScanJob>& jobs, unsigned threads) {
  // Starting at 1 keeps the division below valid when every weight is 0, as for a script left as
  // one whole job.
  uint64_t total = 0, heaviest = 1;
  for (const ScanJob& job : jobs) {
    total += job.weight;
    if (job.weight > heaviest) heaviest = job.weight;
  }
  // Rounded up: weights 100, 60, 50 and 30 total 240, so (240 + 99) / 100 gives 3 threads, even if
  // 8 are allowed for the 4 jobs.
  const uint64_t enough = (total + heaviest - 1) / heaviest;
  uint64_t wanted = threads < jobs.size() ? threads : jobs.size();
  if (wanted > enough) wanted = enough;
  return wanted < 1 ? 1 : unsigned(wanted);
}

uint32_t totalOf(const JobBoard& board) {
  // Tested first because an abandoned size also sets failed, without leaving a code in firstError.
  if (*board.abandoned) throw errUserCanceled;
  if (board.firstError) throw ErrorCode(board.firstError);
  if (board.failed) throw errGeneric;
  uint64_t total = 0;
  for (uint64_t bytes : board.bytes) total += bytes;
  if (total > UINT32_MAX) throw errOverflow;
  return uint32_t(total);
}

uint32_t codeAllJobs(const ProgressiveInput& input, unsigned threads,
                     const volatile LONG* abandoned) {
  const std::vector<jpeg_scan_info> script = progressiveScript(input);
  const CoefficientPlanes& planes = *input.planes;
  JobBoard board;
  board.input = &input;
  board.abandoned = abandoned;
  // The jobs hold their own copies of the scans. With one thread the script stays whole, which
  // avoids coding lead-ins.
  board.jobs =
      scanJobsOf(script.data(), int(script.size()), planes.count, blocksOf(planes), threads > 1);
  board.bytes.assign(board.jobs.size(), 0);
  const unsigned wanted = threadsWanted(board.jobs, threads);
  {
    HelperThreads helpers;
    // The calling thread is one of the wanted, hence one fewer helper. The block must close before
    // totalOf reads the slots, as helpers work on this stack's board through a bare pointer.
    helpers.start(wanted > 1 ? wanted - 1 : 0, helperMain, &board);
    codeJobs(board);
  }
  return totalOf(board);
}

bool sameScan(const jpeg_scan_info& a, const jpeg_scan_info& b) {
  if (a.comps_in_scan != b.comps_in_scan || a.Ss != b.Ss || a.Se != b.Se || a.Ah != b.Ah ||
      a.Al != b.Al)
    return false;
  // Only the entries in use are compared; those past comps_in_scan carry no meaning.
  for (int i = 0; i < a.comps_in_scan; i++)
    if (a.component_index[i] != b.component_index[i]) return false;
  return true;
}

bool sameJob(const ScanJob& a, const ScanJob& b) {
  // The header flag and lead-in length matter because they decide which bytes are counted. Weight
  // is left out, since it affects only the order and the number of threads.
  if (a.countsHeader != b.countsHeader || a.leadIn != b.leadIn || a.scans.size() != b.scans.size())
    return false;
  for (size_t i = 0; i < a.scans.size(); i++)
    if (!sameScan(a.scans[i], b.scans[i])) return false;
  return true;
}

// The jobs of every script, each distinct one once, heaviest first; `uses`
// says which jobs each script's file is the sum of.
std::vector<ScanJob> sharedJobs(const CoefficientPlanes& planes, const ScriptToSize* scripts,
                                int count, std::vector<std::vector<size_t>>& uses) {
  std::vector<ScanJob> jobs;
  uses.assign(size_t(count), std::vector<size_t>());
  for (int s = 0; s < count; s++) {
    for (ScanJob& job :
         scanJobsOf(scripts[s].scans, scripts[s].count, planes.count, blocksOf(planes), true)) {
      size_t at = 0;
      while (at < jobs.size() && !sameJob(jobs[at], job)) at++;
      if (at == jobs.size()) jobs.push_back(std::move(job));
      // Recorded for a job found earlier too, so every script lists all its parts.
      uses[size_t(s)].push_back(at);
    }
  }
  std::vector<size_t> order(jobs.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return jobs[a].weight > jobs[b].weight; });
  // Maps old positions to sorted ones. Weights 10, 40, 30, 20 give order {1, 2, 3, 0} and placeOf
  // {3, 0, 1, 2}, so a use of job 0 becomes 3.
  std::vector<size_t> placeOf(jobs.size());
  std::vector<ScanJob> sorted;
  for (size_t i = 0; i < order.size(); i++) {
    placeOf[order[i]] = i;
    sorted.push_back(std::move(jobs[order[i]]));
  }
  for (std::vector<size_t>& used : uses)
    for (size_t& job : used) job = placeOf[job];
  return sorted;
}

}  // namespace

void progressiveFileSizes(const CoefficientPlanes& planes, const ImageShape& shape,
                          const CompressionSettings& settings, const MetadataToWrite& metadata,
                          const ScriptToSize* scripts, int count, unsigned threads,
                          const volatile LONG* abandoned, uint32_t* sizes) {
  // No script is set here: each job already carries its scans, and coding a job does not read this
  // field.
  const ProgressiveInput input = {&planes, shape, settings, metadata, nullptr, 0};
  try {
    JobBoard board;
    board.input = &input;
    board.abandoned = abandoned;
    std::vector<std::vector<size_t>> uses;
    board.jobs = sharedJobs(planes, scripts, count, uses);
    board.bytes.assign(board.jobs.size(), 0);
    const unsigned wanted = threadsWanted(board.jobs, threads);
    {
      HelperThreads helpers;
      helpers.start(wanted > 1 ? wanted - 1 : 0, helperMain, &board);
      codeJobs(board);
    }
    totalOf(board);  // throws what the jobs met
    for (int s = 0; s < count; s++) {
      uint64_t total = 0;
      for (size_t job : uses[size_t(s)]) total += board.bytes[job];
      if (total > UINT32_MAX) throw errOverflow;
      // Nothing is written if a job failed, but an overflow in a later script throws after earlier
      // entries are filled.
      sizes[s] = uint32_t(total);
    }
  } catch (const std::bad_alloc&) {
    throw errNoMemory;
  }
}

uint32_t progressiveFileSize(const CoefficientPlanes& planes, const ImageShape& shape,
                             const CompressionSettings& settings, const MetadataToWrite& metadata,
                             unsigned threads, const volatile LONG* abandoned) {
  // The null script selects the library's own progression.
  return progressiveFileSize(planes, shape, settings, metadata, nullptr, 0, threads, abandoned);
}

uint32_t progressiveFileSize(const CoefficientPlanes& planes, const ImageShape& shape,
                             const CompressionSettings& settings, const MetadataToWrite& metadata,
                             const jpeg_scan_info* script, int scanCount, unsigned threads,
                             const volatile LONG* abandoned) {
  const ProgressiveInput input = {&planes, shape, settings, metadata, script, scanCount};
  try {
    return codeAllJobs(input, threads, abandoned);
  } catch (const std::bad_alloc&) {
    throw errNoMemory;
  }
}

// Exchanging 0 for 0 changes nothing, and returns the current value as an interlocked read.
LONG progressiveSizeThreads() { return InterlockedCompareExchange(&codingThreads, 0, 0); }
