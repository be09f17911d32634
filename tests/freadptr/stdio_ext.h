// SPDX-License-Identifier: MIT
// In place of <stdio_ext.h>, the two functions that musl declares there to
// show a stream's buffer, for the test flavour of the reader that reads
// through them (freadptr.cpp defines them over glibc's FILE fields).
#ifndef FREADPTR_STDIO_EXT_H
#define FREADPTR_STDIO_EXT_H

#include <cstddef>
#include <cstdio>

extern "C" {
// The bytes the stream has buffered and not yet given: their address, and
// their count in *taille; null when there are none (as musl's, the count
// is then left as it is).
const char *__freadptr(FILE *flux, size_t *taille);
// Moves the stream's read position `n` bytes on, within those bytes.
void __freadptrinc(FILE *flux, size_t n);
}

#endif
