// The job's image as the read-only source of captures and sizing trials.
#pragma once

#include "engine/transform/SizingSource.h"

class CompressionJob;

// With `forRegions` the job's blurred copy is built first, on the calling
// thread (throws errNoMemory, errParameter).
SizingSource sizingSourceOf(CompressionJob& job, bool forRegions);
