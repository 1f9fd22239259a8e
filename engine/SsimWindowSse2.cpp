// Built for SSE2 arithmetic (CMakeLists.txt); called only where the
// processor has it.
#include "engine/SsimWindow.h"

double windowRowSse2(const WindowPass& pass) { return windowRow(pass); }
