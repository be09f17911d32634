// SPDX-License-Identifier: MIT
// Blocks of sixteen bytes: the small interface the reader's block
// algorithms (blocs_du_lecteur.h) are written over, once, and the one
// place where its back-end is chosen for the machine the module is built
// for.  Each back-end is a header of its own that calls only its machine's
// intrinsics and the C library:
//
//   blocs_sse2.h     SSE2, which every x86-64 has (and i686 built with it)
//   blocs_neon.h     NEON on aarch64, which every aarch64 has
//   blocs_simples.h  plain C++ on machine words, for every other machine,
//                    and wherever the build asks for it
//                    (ANALYSEUR_XML_BLOCS_SIMPLES; ANALYSEUR_XML_SANS_SSE2 is
//                    its older name), so that the tests and the fuzzer run
//                    it on x86-64 too.
//
// What each back-end gives, in namespace lecteur::blocs:
//
//   bloc      sixteen bytes; lane k is the byte at p + k
//   voies     a set of lanes, as compares give them
//   masque    a set of lanes as an integer: what tells whether a set is
//             empty and which is its first lane, in the form the machine
//             makes cheaply (SSE2: a bit a lane; NEON: four bits a lane;
//             plain: the words themselves)
//   compteurs sixteen byte counters, for counting lanes over many blocks
//
//   charge(p)          the sixteen bytes at p, which must be readable
//   range(p, v)        stores them at p
//   egaux(v, o)        the lanes that hold the byte o
//   chevrons(v)        the lanes that hold '<' or '>'
//   au_plus(v, o)      the lanes whose byte is o or less (o < 0x80)
//                      (these two are exact up to their first lane, which
//                      is all that is read of them: a back-end may set
//                      wrongly lanes after it)
//   ou, et, non        union, intersection and complement of lane sets
//   premieres(i)       lanes 0 to i - 1 (i from 0 to 16)
//   garde(v, m)        v's bytes in the lanes of m, zero elsewhere; m must
//                      come from premieres
//   memes(a, b)        whether all sixteen lanes are equal
//   masque_de(m)       the set m as a masque
//   aucune(m)          whether the masque is empty
//   premiere(m)        its first lane; m is not empty
//   premiere_de(v, classe)
//                      the first lane of the set classe(v), 16 when it is
//                      empty; classe is a function from a bloc to voies
//                      written over those above, and where a block is
//                      several machine words (the plain back-end) the set
//                      is made a word at a time, a word only when those
//                      before it hold none of it
//   premiere_hors_de(v, classe)
//                      the first lane not in classe(v), 16 when it holds
//                      all, made the same way
//   zero()             counters at zero
//   compte(c, m)       c with one more in each lane of m; a counter wraps
//                      after 255
//   somme(c)           the sum of the counters
//   nombre(m)          the number of lanes in m
//   bits(a, b, c, d)   the lane sets of four blocks that follow each other
//                      (sixty-four bytes) as one 64-bit integer, bit k for
//                      lane k % 16 of the (k / 16)th, of sets exact in
//                      every lane (egaux, and what ou, et, non make of
//                      them): what a scan over many bytes walks with bit
//                      operations
//   par_blocs          whether the reader reads by blocks at all (false
//                      where its byte loops cost less)
//   octets_avant_les_blocs
//                      how many bytes a skip takes through its table before
//                      its blocks, where these cost more than the table on
//                      the short runs most skips are (0 or 8)
#ifndef BLOCS_H
#define BLOCS_H

namespace lecteur::blocs {

// Lanes 0 to i - 1 of the block loaded at `premieres_voies + 16 - i`.
alignas(16) inline constexpr unsigned char premieres_voies[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

} // namespace lecteur::blocs

#if defined(ANALYSEUR_XML_BLOCS_SIMPLES) || defined(ANALYSEUR_XML_SANS_SSE2)
#include "blocs_simples.h"
#elif defined(__SSE2__)
#include "blocs_sse2.h"
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include "blocs_neon.h"
#else
#include "blocs_simples.h"
#endif

#endif
