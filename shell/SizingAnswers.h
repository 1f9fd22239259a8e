// Our host's sizing extension on the module's side (api/HostApi.h): the
// request's rounds answered by the sizing engine, on the document's pixels.
#pragma once

#include <memory>

#include "api/HostApi.h"
#include "engine/job/FinishedStream.h"

class CompressionJob;

// Answers every round of the request for the job's image; writes nothing.
// Answers the measured file the host chose for its save (version 2), made
// into the stream a write of the document recognises, or null. Throws
// errParameter for a request of another version or with more entries than it
// holds, errNoMemory.
std::unique_ptr<FinishedStream> answerSizingRequest(SizingRequest* request, CompressionJob& job);
