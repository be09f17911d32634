// SPDX-License-Identifier: MIT
// The blocks of blocs.h in plain C++, for the machines that have neither
// SSE2 nor NEON here: a block is sixteen bytes in machine words (two of 64
// bits, or four of 32), lane k always byte k of the lanes in little-endian
// order, whatever the machine's (a big-endian machine swaps each word it
// loads or stores).  A set of lanes is held in the high bit of each lane's
// byte, the other bits of no meaning; a masque is such a set with them
// cleared.  egaux is exact in every lane: a lane is set from its own byte
// alone, with no carry from one lane into the next.  chevrons and au_plus
// subtract in every lane at once, and a borrow from a lane that is set can
// set the next one wrongly, but never one before it: lanes are exact up to
// the first one set, which is all that the sets they make are read for.
// Calls only the C library.  Included by blocs.h alone.
#ifndef BLOCS_SIMPLES_H
#define BLOCS_SIMPLES_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace lecteur::blocs {

using mot = unsigned long;
inline constexpr unsigned nb_mots = 16 / sizeof(mot);
inline constexpr mot un = ~mot{0} / 0xFF; // 0x01 in every lane
inline constexpr mot bas = un * 0x7F;
inline constexpr mot haut = un * 0x80;

// Whether the reader reads by these blocks at all: on a machine of 32-bit
// words a block is four of them, which cost more than the reader's byte
// loops on every shape of its benchmark (counted under qemu on armhf), and
// the reader takes its byte ways there.
inline constexpr bool par_blocs = sizeof(mot) >= 8;

// The bytes that a skip takes through its table before its blocks: the
// words cost more than the table for the shortest runs, which most are.
inline constexpr int octets_avant_les_blocs = par_blocs ? 12 : 0;

struct mots {
    mot m[nb_mots];
};
using bloc = mots;
using voies = mots;
using masque = mots;
using compteurs = mots;

// A word of lanes as little-endian memory holds it.
[[gnu::always_inline]] inline mot en_petit_boutiste(mot w) {
    if constexpr (std::endian::native == std::endian::big) {
        if constexpr (sizeof(mot) == 8)
            return __builtin_bswap64(w);
        else
            return __builtin_bswap32(w);
    }
    return w;
}

// f applied to each word of a and b.
template <typename F>
[[gnu::always_inline]] inline mots chaque(const mots &a, const mots &b, F f) {
    mots r;
    for (unsigned k = 0; k < nb_mots; ++k)
        r.m[k] = f(a.m[k], b.m[k]);
    return r;
}
template <typename F>
[[gnu::always_inline]] inline mots chaque(const mots &a, F f) {
    return chaque(a, a, [f](mot x, mot) { return f(x); });
}

[[gnu::always_inline]] inline bloc charge(const unsigned char *p) {
    bloc v;
    std::memcpy(v.m, p, 16);
    return chaque(v, [](mot w) { return en_petit_boutiste(w); });
}
[[gnu::always_inline]] inline void range(char *p, bloc v) {
    v = chaque(v, [](mot w) { return en_petit_boutiste(w); });
    std::memcpy(p, v.m, 16);
}
// The lanes of x that are zero: (x & 0x7F) + 0x7F has the high bit of
// every lane but 0x00 and 0x80, and x has it for 0x80.
[[gnu::always_inline]] inline mot nuls(mot x) {
    return ~(((x & bas) + bas) | x);
}
[[gnu::always_inline]] inline voies egaux(bloc v, unsigned char o) {
    return chaque(v, [o](mot x) { return nuls(x ^ (un * o)); });
}
// The lanes of x below o + 1 (o < 0x80), exact up to the first: x - o - 1
// wraps to 0x80 or more in a lane whose byte is below it, and the high bit
// of x is clear there.
[[gnu::always_inline]] inline mot sous(mot x, unsigned o) {
    return (x - un * (o + 1)) & ~x;
}
// '<' (0x3C) and '>' (0x3E) are the only bytes that OR 2 makes 0x3E.
[[gnu::always_inline]] inline voies chevrons(bloc v) {
    return chaque(v, [](mot x) { return sous((x | un * 2) ^ (un * 0x3E), 0); });
}
[[gnu::always_inline]] inline voies au_plus(bloc v, unsigned char o) {
    return chaque(v, [o](mot x) { return sous(x, o); });
}
[[gnu::always_inline]] inline voies ou(voies a, voies b) {
    return chaque(a, b, [](mot x, mot y) { return x | y; });
}
[[gnu::always_inline]] inline voies et(voies a, voies b) {
    return chaque(a, b, [](mot x, mot y) { return x & y; });
}
[[gnu::always_inline]] inline voies non(voies a) {
    return chaque(a, [](mot x) { return ~x; });
}
[[gnu::always_inline]] inline voies premieres(unsigned i) {
    return charge(premieres_voies + 16 - i);
}
[[gnu::always_inline]] inline bloc garde(bloc v, voies m) {
    return et(v, m);
}
[[gnu::always_inline]] inline masque masque_de(voies m) {
    return chaque(m, [](mot x) { return x & haut; });
}
[[gnu::always_inline]] inline bool memes(bloc a, bloc b) {
    mot d = 0;
    for (unsigned k = 0; k < nb_mots; ++k)
        d |= a.m[k] ^ b.m[k];
    return d == 0;
}
[[gnu::always_inline]] inline bool aucune(masque m) {
    mot d = 0;
    for (unsigned k = 0; k < nb_mots; ++k)
        d |= m.m[k];
    return d == 0;
}
// The first lane of the set of lanes whose word k is `masque(k)`, from word
// K on, 16 when it is empty, asking for each word only when those before it
// are empty: the first one nearly always holds the lane looked for.
template <unsigned K = 0, typename M>
[[gnu::always_inline]] inline unsigned premiere_ou_16(M masque) {
    if constexpr (K == nb_mots) {
        return 16;
    } else {
        mot m = masque(K);
        if (__builtin_expect(m != 0, K == 0))
            return K * sizeof(mot) +
                   (static_cast<unsigned>(std::countr_zero(m)) >> 3);
        return premiere_ou_16<K + 1>(masque);
    }
}
[[gnu::always_inline]] inline unsigned premiere(masque m) {
    return premiere_ou_16([m](unsigned k) { return m.m[k]; });
}
// Word k of the set classe(v), made from a block that holds word k of v
// alone: once inlined, nothing is made of its other words, which are
// constants, and the words' sets cannot be merged by the compiler into
// one made before the first word is tested, which would make them all.
template <typename C>
[[gnu::always_inline]] inline mot mot_de(bloc v, C classe, unsigned k) {
    bloc w{};
    w.m[k] = v.m[k];
    return masque_de(classe(w)).m[k];
}
template <typename C>
[[gnu::always_inline]] inline unsigned premiere_de(bloc v, C classe) {
    return premiere_ou_16(
        [v, classe](unsigned k) { return mot_de(v, classe, k); });
}
template <typename C>
[[gnu::always_inline]] inline unsigned premiere_hors_de(bloc v, C classe) {
    return premiere_ou_16([v, classe](unsigned k) {
        return mot_de(
            v, [classe](bloc b) { return non(classe(b)); }, k);
    });
}
[[gnu::always_inline]] inline compteurs zero() {
    return compteurs{};
}
[[gnu::always_inline]] inline compteurs compte(compteurs c, voies m) {
    return chaque(c, m, [](mot x, mot y) { return x + ((y >> 7) & un); });
}
// The lanes set, each 1 in its byte, summed by a multiply into the top
// byte: 8 at most.
[[gnu::always_inline]] inline size_t nombre(voies m) {
    size_t s = 0;
    for (mot x : m.m)
        s += (((x >> 7) & un) * un) >> (8 * (sizeof(mot) - 1));
    return s;
}
[[gnu::always_inline]] inline size_t somme(compteurs c) {
    constexpr mot paires = ~mot{0} / 0xFFFF; // 0x0001 in every 16 bits
    size_t s = 0;
    for (mot x : c.m) {
        // the bytes summed in pairs, then the pairs: at most 8 x 255
        x = (x & paires * 0xFF) + ((x >> 8) & paires * 0xFF);
        x += x >> 16;
        if constexpr (sizeof(mot) == 8)
            x += x >> 32;
        s += x & 0xFFFF;
    }
    return s;
}

// The high bits of a word's lanes, gathered by a multiply into its top
// byte (or top four bits), lane 0 lowest: the shifted products of the
// lanes' bits fall on distinct bits, and no carry reaches the top.
[[gnu::always_inline]] inline uint64_t bits_du_mot(mot x) {
    x = (x >> 7) & un;
    if constexpr (sizeof(mot) == 8)
        return static_cast<uint64_t>((x * 0x0102040810204080ULL) >> 56);
    else
        return static_cast<uint64_t>((x * 0x10204080UL) >> 28);
}
[[gnu::always_inline]] inline uint64_t bits(const voies &a, const voies &b,
                                            const voies &c, const voies &d) {
    uint64_t r = 0;
    unsigned k = 0;
    for (const voies *v : {&a, &b, &c, &d})
        for (mot x : v->m)
            r |= bits_du_mot(x) << (sizeof(mot) * k++);
    return r;
}

} // namespace lecteur::blocs

#endif
