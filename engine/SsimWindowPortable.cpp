#include "engine/SsimWindow.h"

double windowRowPortable(const WindowPass& pass) { return windowRow(pass); }

void storeRowPortable(const ImageRows& rows, double* planes) { storeRow(rows, planes); }
