// SPDX-License-Identifier: MIT
// The blocks of blocs.h with SSE2: a block is one vector register, a set
// of lanes a vector of 0xFF and 0 bytes, a masque the 16-bit movemask of
// it.  Calls only SSE2's intrinsics.  Included by blocs.h alone.
#ifndef BLOCS_SSE2_H
#define BLOCS_SSE2_H

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace lecteur::blocs {

using bloc = __m128i;
using voies = __m128i;
using masque = unsigned;
using compteurs = __m128i;

[[gnu::always_inline]] inline bloc charge(const unsigned char *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
[[gnu::always_inline]] inline void range(char *p, bloc v) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}
[[gnu::always_inline]] inline voies egaux(bloc v, unsigned char o) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(o)));
}
// '<' (0x3C) and '>' (0x3E) are the only bytes that OR 2 makes 0x3E.
[[gnu::always_inline]] inline voies chevrons(bloc v) {
    return _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)),
                          _mm_set1_epi8(0x3E));
}
[[gnu::always_inline]] inline voies au_plus(bloc v, unsigned char o) {
    return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(static_cast<char>(o))),
                          v);
}
[[gnu::always_inline]] inline voies ou(voies a, voies b) {
    return _mm_or_si128(a, b);
}
[[gnu::always_inline]] inline voies et(voies a, voies b) {
    return _mm_and_si128(a, b);
}
[[gnu::always_inline]] inline voies non(voies a) {
    return _mm_xor_si128(a, _mm_set1_epi8(-1));
}
[[gnu::always_inline]] inline voies premieres(unsigned i) {
    return charge(premieres_voies + 16 - i);
}
[[gnu::always_inline]] inline bloc garde(bloc v, voies m) {
    return _mm_and_si128(v, m);
}
[[gnu::always_inline]] inline masque masque_de(voies m) {
    return static_cast<unsigned>(_mm_movemask_epi8(m));
}
[[gnu::always_inline]] inline bool memes(bloc a, bloc b) {
    return masque_de(_mm_cmpeq_epi8(a, b)) == 0xFFFF;
}
[[gnu::always_inline]] inline bool aucune(masque m) {
    return m == 0;
}
[[gnu::always_inline]] inline unsigned premiere(masque m) {
    return static_cast<unsigned>(__builtin_ctz(m));
}
template <typename C>
[[gnu::always_inline]] inline unsigned premiere_de(bloc v, C classe) {
    return static_cast<unsigned>(
        __builtin_ctz(masque_de(classe(v)) | 0x10000U));
}
// ~m has the bits above the sixteen lanes set
template <typename C>
[[gnu::always_inline]] inline unsigned premiere_hors_de(bloc v, C classe) {
    return static_cast<unsigned>(__builtin_ctz(~masque_de(classe(v))));
}
[[gnu::always_inline]] inline compteurs zero() {
    return _mm_setzero_si128();
}
// a lane in m is -1
[[gnu::always_inline]] inline compteurs compte(compteurs c, voies m) {
    return _mm_sub_epi8(c, m);
}
[[gnu::always_inline]] inline size_t somme(compteurs c) {
    __m128i s = _mm_sad_epu8(c, _mm_setzero_si128());
    // two sums of eight bytes: 2,040 at most each
    return static_cast<unsigned>(_mm_cvtsi128_si32(s)) +
           static_cast<unsigned>(_mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
}

[[gnu::always_inline]] inline size_t nombre(voies m) {
    return somme(compte(zero(), m));
}

[[gnu::always_inline]] inline uint64_t bits(voies a, voies b, voies c,
                                            voies d) {
    return uint64_t{masque_de(a)} | uint64_t{masque_de(b)} << 16 |
           uint64_t{masque_de(c)} << 32 | uint64_t{masque_de(d)} << 48;
}

inline constexpr bool par_blocs = true;
inline constexpr int octets_avant_les_blocs = 0;

} // namespace lecteur::blocs

#endif
