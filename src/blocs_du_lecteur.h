// SPDX-License-Identifier: MIT
// The reader's block algorithms, each written once over the blocks of
// sixteen bytes of blocs.h, whatever the machine: the skips (blanks, an
// element's content, the rest of a text token) with their count of
// newlines, an opening tag's name read as one block, a closing tag
// compared as one block with it, and the indentation after a closing tag.
// They read only the bytes they are given and keep no state; the reader
// (lecteur.cpp) calls them where the window holds the bytes they load.
// Calls only blocs.h.
#ifndef BLOCS_DU_LECTEUR_H
#define BLOCS_DU_LECTEUR_H

#include "blocs.h"

#include <cstddef>

namespace lecteur {

// What a skip goes over and where it stops, twice: as a table for the byte
// loop, and as the lanes of a block that stop it.  In the table, ARRET
// marks the bytes that stop the skip and 1 the newline, which the skips
// that go over it count (N newlines in a sum of N entries cannot reach
// ARRET, so that one sum tells both).
constexpr unsigned char ARRET = 0x10;
struct table_saut {
    unsigned char de[256] = {};
};

// The blanks between tokens: space, tab, newline.
struct saut_blancs {
    static constexpr table_saut table = [] {
        table_saut t;
        for (unsigned char &k : t.de)
            k = ARRET;
        t.de[0x20] = t.de[0x09] = 0; // space, tab
        t.de[0x0A] = 1;              // newline
        return t;
    }();
    [[gnu::always_inline]] static blocs::voies arrets(blocs::bloc v,
                                                      blocs::voies nl) {
        using namespace blocs;
        return non(ou(ou(egaux(v, ' '), egaux(v, '\t')), nl));
    }
};

// An element's content up to its next tag: everything but '<' and '>'.
struct saut_contenu {
    static constexpr table_saut table = [] {
        table_saut t;
        t.de[0x3C] = t.de[0x3E] = ARRET; // '<', '>'
        t.de[0x0A] = 1;                  // newline
        return t;
    }();
    [[gnu::always_inline]] static blocs::voies arrets(blocs::bloc v,
                                                      blocs::voies /*nl*/) {
        return blocs::chevrons(v);
    }
};

// The rest of a text token: every byte up to a blank, '<' or '>'.  It
// counts no newline, since a newline ends it.
struct saut_mot {
    static constexpr table_saut table = [] {
        table_saut t;
        t.de[0x20] = t.de[0x09] = t.de[0x0A] = ARRET; // space, tab, newline
        t.de[0x3C] = t.de[0x3E] = ARRET;              // '<', '>'
        return t;
    }();
    [[gnu::always_inline]] static blocs::voies arrets(blocs::bloc v,
                                                      blocs::voies nl) {
        using namespace blocs;
        return ou(ou(ou(egaux(v, ' '), egaux(v, '\t')), nl), chevrons(v));
    }
};

// The sum of the table entries of the N bytes from p: ARRET or more when
// one of them stops skip S (N newlines cannot reach ARRET), else their
// newlines.
template <typename S, int N>
[[gnu::always_inline]] inline unsigned somme(const unsigned char *p) {
    unsigned s = 0;
    for (int k = 0; k < N; ++k)
        s += S::table.de[p[k]];
    return s;
}

// The bytes of [p, fin) one by one up to the first that stops S, adding
// their newlines to `lignes`: that byte, or fin.
template <typename S>
[[gnu::always_inline]] inline const unsigned char *
un_par_un(const unsigned char *p, const unsigned char *fin, size_t &lignes) {
    for (; p != fin; ++p) {
        unsigned char k = S::table.de[*p];
        if (k == ARRET)
            return p;
        lignes += k;
    }
    return fin;
}

// The first bytes of a skip through the table, where the blocks cost more
// than the table on the shortest runs: what is left from p, or the stop
// with `arret`.
template <typename S>
[[gnu::always_inline]] inline const unsigned char *
avant_les_blocs(const unsigned char *p, const unsigned char *fin,
                size_t &lignes, bool &arret) {
    for (int n = 0; n < blocs::octets_avant_les_blocs / 4 && fin - p >= 4;
         ++n, p += 4) {
        unsigned s = somme<S, 4>(p);
        if (s >= ARRET) {
            arret = true;
            return un_par_un<S>(p, fin, lignes);
        }
        lignes += s;
    }
    return p;
}

// One block of skip S at p: true when it holds a stop, its lanes then in
// `nl` and `stops`; false with its newlines counted and p past it.
template <typename S>
[[gnu::always_inline]] inline bool
un_bloc(const unsigned char *&p, blocs::compteurs &c, blocs::voies &nl,
        blocs::voies &stops) {
    using namespace blocs;
    bloc v = charge(p);
    nl = egaux(v, '\n');
    stops = S::arrets(v, nl);
    if (!aucune(masque_de(stops)))
        return true;
    c = compte(c, nl);
    p += 16;
    return false;
}

// The stop in a skip's first block, at p, whose lanes are `nl` and
// `stops`: nothing is counted yet, the newlines before it alone.
[[gnu::always_inline]] inline const unsigned char *
arret_au_premier_bloc(const unsigned char *p, blocs::voies nl,
                      blocs::voies stops, size_t &lignes, bool &arret) {
    using namespace blocs;
    unsigned i = premiere(masque_de(stops));
    lignes += nombre(et(nl, premieres(i)));
    arret = true;
    return p + i;
}

// Skips the whole blocks of [p, fin) that hold no byte stopping S, adding
// their newlines to `lignes` (first its first bytes through the table,
// where the back-end says that they cost less so; nothing where the
// machine reads no blocks).  Returns the stop, with the
// newlines before it added too, or, when no whole block holds one, the first
// byte of the last fewer than sixteen: `arret` tells which.  Most runs end in
// their first two blocks, which go one at a time; the rest goes two blocks at a
// time, with one test for both.  The newlines are counted in sixteen byte
// counters, which are summed at the stop, or after 254 blocks at most,
// before any could wrap.
template <typename S>
[[gnu::always_inline]] inline const unsigned char *
saute_par_blocs(const unsigned char *p, const unsigned char *fin,
                size_t &lignes, bool &arret) {
    using namespace blocs;
    arret = false;
    p = avant_les_blocs<S>(p, fin, lignes, arret);
    if (arret)
        return p;
    // no block where the machine reads none
    size_t nb = par_blocs ? static_cast<size_t>(fin - p) / 16 : 0;
    compteurs c = zero();
    // the block that holds the stop: its newlines and its stops
    voies nl;
    voies stops;
    if (nb != 0) {
        if (un_bloc<S>(p, c, nl, stops))
            return arret_au_premier_bloc(p, nl, stops, lignes, arret);
        --nb;
    }
    if (nb != 0) {
        if (un_bloc<S>(p, c, nl, stops))
            goto arret_dans_le_bloc;
        --nb;
    }
    while (nb >= 2) {
        size_t paires = nb / 2 < 126 ? nb / 2 : 126;
        nb -= 2 * paires;
        do {
            bloc v0 = charge(p);
            bloc v1 = charge(p + 16);
            voies nl0 = egaux(v0, '\n');
            voies nl1 = egaux(v1, '\n');
            voies stops0 = S::arrets(v0, nl0);
            voies stops1 = S::arrets(v1, nl1);
            if (!aucune(masque_de(ou(stops0, stops1)))) {
                if (!aucune(masque_de(stops0))) {
                    nl = nl0;
                    stops = stops0;
                } else {
                    c = compte(c, nl0);
                    p += 16;
                    nl = nl1;
                    stops = stops1;
                }
                goto arret_dans_le_bloc;
            }
            c = compte(c, nl0);
            c = compte(c, nl1);
            p += 32;
        } while (--paires != 0);
        // 254 newlines at most in a lane, with the first two blocks
        lignes += somme(c);
        c = zero();
    }
    if (nb != 0 && un_bloc<S>(p, c, nl, stops))
        goto arret_dans_le_bloc;
    lignes += somme(c);
    return p;

arret_dans_le_bloc : {
    unsigned i = premiere(masque_de(stops));
    c = compte(c, et(nl, premieres(i)));
    lignes += somme(c);
    arret = true;
    return p + i;
}
}

// An opening tag's `name>` read as one block, from just after the '<'.
struct ouvrante_en_bloc_lue {
    blocs::bloc octets; // the sixteen bytes read
    // The first byte that a name read so cannot hold ('<', '>' and every
    // byte up to 0x20: the blanks, NUL, and the control bytes, which a name
    // may hold but only the byte-by-byte reading takes), 16 when there is
    // none.
    unsigned fin;
};

[[gnu::always_inline]] inline ouvrante_en_bloc_lue
lit_ouvrante_en_bloc(const unsigned char *p) {
    using namespace blocs;
    bloc v = charge(p);
    return {v, premiere_de(v, [](bloc b) {
                return ou(chevrons(b), au_plus(b, 0x20));
            })};
}

// The `longueur` first bytes of `v` (1 to 16), as a closing tag is
// compared with them: the bytes, zero in the other lanes, and the lanes.
struct debut_de_bloc {
    blocs::bloc octets;
    blocs::voies voies;
};

[[gnu::always_inline]] inline debut_de_bloc debut_du_bloc(blocs::bloc v,
                                                          unsigned longueur) {
    blocs::voies m = blocs::premieres(longueur);
    return {blocs::garde(v, m), m};
}

// What no sixteen bytes begin with: 0xFF in no lane.
[[gnu::always_inline]] inline debut_de_bloc aucun_debut() {
    return {blocs::premieres(16), blocs::premieres(0)};
}

// Whether the sixteen bytes at p begin with the bytes of `d`.
[[gnu::always_inline]] inline bool commence_par(const unsigned char *p,
                                                const debut_de_bloc &d) {
    return blocs::memes(blocs::garde(blocs::charge(p), d.voies), d.octets);
}

// The first of the sixteen bytes at p that is neither a space nor a tab,
// 16 when there is none.
[[gnu::always_inline]] inline unsigned fin_du_retrait(const unsigned char *p) {
    using namespace blocs;
    return premiere_hors_de(
        charge(p), [](bloc b) { return ou(egaux(b, ' '), egaux(b, '\t')); });
}

} // namespace lecteur

#endif
