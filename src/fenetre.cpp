// SPDX-License-Identifier: MIT
// The stream window of fenetre.h, as the C library shows the stream's
// buffer: glibc's FILE fields (ANALYSEUR_XML_FENETRE_GLIBC), or
// __freadptr and __freadptrinc from <stdio_ext.h>, as musl has them
// (ANALYSEUR_XML_FENETRE_FREADPTR, which wins where both are defined: the
// tests build it so over glibc).  Elsewhere (or built with
// ANALYSEUR_XML_LECTURE_PORTABLE, as the tests do too) the window is a
// single byte taken with getc_unlocked, and a byte still given back when
// the reader stops goes back with ungetc.  The choice is made once, here
// below; each implementation is one section, and the refill is common to
// them.  Calls only the C library and termine (stockage.h).
#include "fenetre.h"
#include "analyseur_xml.h"
#include "stockage.h"

#include <cerrno>
#include <cstring>

#if defined(ANALYSEUR_XML_LECTURE_PORTABLE)
#define FENETRE_OCTET 1
#elif defined(ANALYSEUR_XML_FENETRE_FREADPTR)
#define FENETRE_FREADPTR 1
#include <stdio_ext.h>
#elif defined(ANALYSEUR_XML_FENETRE_GLIBC)
#define FENETRE_GLIBC 1
#else
#define FENETRE_OCTET 1
#endif

namespace lecteur {

const unsigned char *lu;
const unsigned char *lu_fin;

namespace {

[[noreturn]] void erreur_lecture() {
    int e = errno;
    fprintf(stderr, "erreur de lecture : %s\n", strerror(e));
    termine();
}

#if defined(FENETRE_FREADPTR)

// Where the window is when __freadptr says that nothing is buffered; never
// given back to the stream.
const unsigned char pas_de_fenetre = 0;

// Where the window began: the stream's read pointer, moved on by what the
// lexer read when the window is given back.
const unsigned char *debut_fenetre;

} // namespace

void prend_fenetre() {
    size_t n = 0;
    const char *p = __freadptr(yyin, &n);
    if (p == nullptr) {
        lu = lu_fin = debut_fenetre = &pas_de_fenetre;
    } else {
        lu = debut_fenetre = reinterpret_cast<const unsigned char *>(p);
        lu_fin = lu + n;
    }
}

void rend_fenetre() {
    if (lu != debut_fenetre)
        __freadptrinc(yyin, static_cast<size_t>(lu - debut_fenetre));
    debut_fenetre = lu;
}

namespace {
// The byte `c` just read by getc: the stream steps back over it, and the
// window starts at it.
void fenetre_depuis(int c) {
    ungetc(c, yyin);
    prend_fenetre();
}
} // namespace

#elif defined(FENETRE_GLIBC)

// Where the window is when the stream has no buffer yet (before its first
// read); never given back to the stream.
const unsigned char pas_de_fenetre = 0;

} // namespace

void prend_fenetre() {
    lu = reinterpret_cast<const unsigned char *>(yyin->_IO_read_ptr);
    lu_fin = reinterpret_cast<const unsigned char *>(yyin->_IO_read_end);
    if (lu == nullptr)
        lu = lu_fin = &pas_de_fenetre;
}

void rend_fenetre() {
    if (lu != &pas_de_fenetre)
        yyin->_IO_read_ptr =
            const_cast<char *>(reinterpret_cast<const char *>(lu));
}

namespace {
// The byte `c` just read by getc: the stream steps back over it, and the
// window starts at it.
void fenetre_depuis(int c) {
    ungetc(c, yyin);
    prend_fenetre();
}
} // namespace

#else // one byte at a time

// The window's one byte.
unsigned char octet_seul;

// The byte `c` just read by getc is the window.
void fenetre_depuis(int c) {
    octet_seul = static_cast<unsigned char>(c);
    lu = &octet_seul;
    lu_fin = lu + 1;
}

} // namespace

void prend_fenetre() {
    lu = lu_fin = &octet_seul + 1;
}

// A byte still given back goes back to the stream.
void rend_fenetre() {
    if (lu != lu_fin)
        ungetc(*lu, yyin);
    lu = lu_fin;
}

#endif

bool recharge() {
    rend_fenetre();
    int c = getc_unlocked(yyin);
    if (c == EOF) {
        if (ferror(yyin))
            erreur_lecture();
        prend_fenetre();
        return false;
    }
    fenetre_depuis(c);
    return true;
}

} // namespace lecteur
