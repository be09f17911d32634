// SPDX-License-Identifier: MIT
// The stream window: the bytes of yyin that the stream has buffered and the
// reader has not read yet, [lu, lu_fin), which the lexer and the parser's
// shortcuts read in place.  Reading a byte is `*lu++`, as getc does it;
// giving back the byte just read is a step back of `lu`, since that byte
// is always still in the window: so at most one byte is ever given back,
// and it needs no ungetc.  When the window is empty, recharge refills the
// stream's buffer and takes the window from the stream again.  The
// stream's own read pointer is brought up to `lu` (rend_fenetre) before
// each refill and whenever the reader stops, so the stream is left exactly
// where reading byte by byte with getc would have left it.
//
// One implementation per C library, in fenetre.cpp, chosen as the build
// found the library (see CMakeLists.txt).  A window is never at a null
// pointer: where nothing is buffered, it is empty at a static byte.  So
// the window's end is a real address, from which the parser can tell where
// its last block of sixteen starts.  Used by the reader (lecteur.cpp).
#ifndef FENETRE_H
#define FENETRE_H

#include <cstdio>

namespace lecteur {

extern const unsigned char *lu;
extern const unsigned char *lu_fin;

// Takes the window from yyin, as the stream stands.
void prend_fenetre();

// Brings the stream up to `lu`: what the window has read is read.
void rend_fenetre();

// The window is empty: refills it with the stream's next bytes.  False at
// the end of input; a failed read is not the end of the input, it ends the
// process.
[[gnu::noinline]] bool recharge();

// The next byte, EOF at the end of input.
[[gnu::always_inline]] inline int octet() {
    if (lu == lu_fin && !recharge()) [[unlikely]]
        return EOF;
    return *lu++;
}

} // namespace lecteur

#endif
