// Our host's sizing extension on the module's side (api/HostApi.h): the
// request's rounds answered by the sizing engine, on the document's pixels.
#pragma once

#include "api/HostApi.h"

class CompressionJob;

// Answers every round of the request for the job's image; writes nothing.
// Throws errParameter for a request of another version or with more entries
// than it holds, errNoMemory.
void answerSizingRequest(SizingRequest* request, CompressionJob& job);
