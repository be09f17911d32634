// SPDX-License-Identifier: MIT
// The blocks of blocs.h with NEON on aarch64: a block is one vector
// register, a set of lanes a vector of 0xFF and 0 bytes.  NEON has no
// movemask: a masque is the set narrowed to 64 bits by a shift right of
// each 16-bit half by four (vshrn), four bits a lane, which is what tells
// cheaply whether a set is empty and where it starts.  Calls only NEON's
// intrinsics.  Included by blocs.h alone.
#ifndef BLOCS_NEON_H
#define BLOCS_NEON_H

#include <arm_neon.h>

#include <bit>
#include <cstddef>
#include <cstdint>

namespace lecteur::blocs {

using bloc = uint8x16_t;
using voies = uint8x16_t;
using masque = uint64_t;
using compteurs = uint8x16_t;

[[gnu::always_inline]] inline bloc charge(const unsigned char *p) {
    return vld1q_u8(p);
}
[[gnu::always_inline]] inline void range(char *p, bloc v) {
    vst1q_u8(reinterpret_cast<unsigned char *>(p), v);
}
[[gnu::always_inline]] inline voies egaux(bloc v, unsigned char o) {
    return vceqq_u8(v, vdupq_n_u8(o));
}
// '<' (0x3C) and '>' (0x3E) are the only bytes that OR 2 makes 0x3E.
[[gnu::always_inline]] inline voies chevrons(bloc v) {
    return vceqq_u8(vorrq_u8(v, vdupq_n_u8(2)), vdupq_n_u8(0x3E));
}
[[gnu::always_inline]] inline voies au_plus(bloc v, unsigned char o) {
    return vcleq_u8(v, vdupq_n_u8(o));
}
[[gnu::always_inline]] inline voies ou(voies a, voies b) {
    return vorrq_u8(a, b);
}
[[gnu::always_inline]] inline voies et(voies a, voies b) {
    return vandq_u8(a, b);
}
[[gnu::always_inline]] inline voies non(voies a) {
    return vmvnq_u8(a);
}
[[gnu::always_inline]] inline voies premieres(unsigned i) {
    return charge(premieres_voies + 16 - i);
}
[[gnu::always_inline]] inline bloc garde(bloc v, voies m) {
    return vandq_u8(v, m);
}
[[gnu::always_inline]] inline masque masque_de(voies m) {
    return vget_lane_u64(
        vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(m), 4)), 0);
}
[[gnu::always_inline]] inline bool memes(bloc a, bloc b) {
    return masque_de(vceqq_u8(a, b)) == ~uint64_t{0};
}
[[gnu::always_inline]] inline bool aucune(masque m) {
    return m == 0;
}
[[gnu::always_inline]] inline unsigned premiere(masque m) {
    return static_cast<unsigned>(std::countr_zero(m)) >> 2;
}
// countr_zero of 0 is 64: lane 16
template <typename C>
[[gnu::always_inline]] inline unsigned premiere_de(bloc v, C classe) {
    return static_cast<unsigned>(std::countr_zero(masque_de(classe(v)))) >> 2;
}
template <typename C>
[[gnu::always_inline]] inline unsigned premiere_hors_de(bloc v, C classe) {
    return static_cast<unsigned>(std::countr_zero(~masque_de(classe(v)))) >> 2;
}
[[gnu::always_inline]] inline compteurs zero() {
    return vdupq_n_u8(0);
}
// a lane in m is 0xFF, -1
[[gnu::always_inline]] inline compteurs compte(compteurs c, voies m) {
    return vsubq_u8(c, m);
}
[[gnu::always_inline]] inline size_t somme(compteurs c) {
    return vaddlvq_u8(c);
}

[[gnu::always_inline]] inline size_t nombre(voies m) {
    return somme(compte(zero(), m));
}

// Each lane keeps its bit of its byte's rank (1, 2, ... 128 over lanes 0
// to 7, again over 8 to 15); three rounds of pairwise additions then sum
// each eight lanes into one byte, lanes 0 to 7 of a into byte 0 and so on.
[[gnu::always_inline]] inline uint64_t bits(voies a, voies b, voies c,
                                            voies d) {
    const uint8x16_t rangs = {1, 2, 4, 8, 16, 32, 64, 128,
                              1, 2, 4, 8, 16, 32, 64, 128};
    uint8x16_t ab = vpaddq_u8(vandq_u8(a, rangs), vandq_u8(b, rangs));
    uint8x16_t cd = vpaddq_u8(vandq_u8(c, rangs), vandq_u8(d, rangs));
    uint8x16_t abcd = vpaddq_u8(ab, cd);
    abcd = vpaddq_u8(abcd, abcd);
    return vgetq_lane_u64(vreinterpretq_u64_u8(abcd), 0);
}

inline constexpr bool par_blocs = true;
inline constexpr int octets_avant_les_blocs = 0;

} // namespace lecteur::blocs

#endif
