// Byte routines used across the module.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A new heap copy of text (freed with free), or null for null text. Throws
// errNoMemory when it cannot be allocated.
char* duplicateString(const char* text);

// Copies count bytes from source to destination, first byte first. Note the
// order: source comes first. Overlap is safe only when the destination does not
// lie inside the source after its start.
void copyBytes(const void* source, void* destination, size_t count);

// Sets count bytes to the low 8 bits of value.
void fillBytes(void* destination, int value, size_t count);
