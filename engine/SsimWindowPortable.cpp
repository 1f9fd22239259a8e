#include "engine/SsimWindow.h"

double windowRowPortable(const WindowPass& pass) { return windowRow(pass); }
