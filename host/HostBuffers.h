// The buffer procedures a host lends to modules: plain heap blocks. A buffer's
// id is its address; locking gives that address back.
#pragma once

#include "api/HostApi.h"

// The procedure table, the same for every session.
BufferProcs* hostBufferProcs();
