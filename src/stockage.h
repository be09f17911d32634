// SPDX-License-Identifier: MIT
// Storage of the module: the pool of blocks that nodes and names are cut
// from, the growable stacks of the walks, and the one way a fatal error
// ends.  What the reader's loop and the tree operations do for every
// element is inline here; what is out of line is in stockage.cpp.  Used by
// the element tree (arbre.cpp) and the reader (lecteur.cpp, fenetre.cpp);
// calls only the C library.
//
// Every node and every name is one allocation, released one by one by
// libere_arbre, but they come from large blocks rather than from malloc:
// names are cut from the bottom of the current block upwards, nodes from
// its top downwards, so neither pays for a header or for alignment padding.
// A count of live allocations tells when everything has been released; the
// blocks are then returned to the system.
#ifndef STOCKAGE_H
#define STOCKAGE_H

#include "analyseur_xml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef ANALYSEUR_XML_AVEC_ASAN
#include <sanitizer/asan_interface.h>
#define EMPOISONNE(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define DEPOISONNE(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define EMPOISONNE(p, n) ((void)(p), (void)(n))
#define DEPOISONNE(p, n) ((void)(p), (void)(n))
#endif

namespace lecteur {

// Every fatal error ends here, once its message is written.
[[noreturn]] inline void termine() {
#ifdef ANALYSEUR_XML_FIN_RATTRAPABLE
    throw fin_en_erreur{};
#else
    exit(1);
#endif
}

[[noreturn]] void erreur_allocation();

struct bloc_du_pool {
    bloc_du_pool *precedent;
};

// The free space of the newest block: names are cut from `bas` upwards,
// nodes from `haut` downwards.
struct espace_libre {
    char *bas;
    char *haut;

    size_t taille() const { return static_cast<size_t>(haut - bas); }
};

extern bloc_du_pool *dernier_bloc; // newest block; the chain goes back in time
extern espace_libre libre;
extern size_t nb_vivants; // allocations not yet released

// The free space is too small for `besoin` bytes: a new block replaces it,
// and its free space is returned.  Out of line, so that the allocations
// that fit, nearly all of them, pay for no call; and it takes no pointer
// to the caller's copy of the free space, which can then stay in
// registers.
[[gnu::noinline]] espace_libre nouveau_bloc(size_t besoin);

// Called with the count of nodes and names just released: when none is
// left, every block goes back to the system.
void rend_allocations(size_t n);

#ifdef ANALYSEUR_XML_FIN_RATTRAPABLE
// The pool as a reading finds it.  Only the reader allocates while it
// reads, so what a failed reading took lies past these pointers: above
// `bas` and below `haut` in that block, and in every newer block.
struct etat_du_pool {
    bloc_du_pool *dernier;
    espace_libre libre;
    size_t vivants;
    size_t taille;
    size_t taille_des_blocs;
};

etat_du_pool etat_du_pool_actuel();

// Gives back everything allocated since `e` was taken.
void revient_a(const etat_du_pool &e);
#endif

// Makes sure that `e` holds a node.
[[gnu::always_inline]] inline void place_pour_un_noeud(espace_libre &e) {
    if (e.taille() < sizeof(noeud)) [[unlikely]]
        e = nouveau_bloc(sizeof(noeud));
}

// A name of `longueur` bytes copied from `texte`, which can be read for
// `lisible` bytes (no fewer than `longueur`), from `e`; the caller counts
// it among the live ones.  A short name is copied as sixteen bytes at once
// when both its source and the free space hold them; the bytes past its
// NUL stay free.
[[gnu::always_inline]] inline char *alloue_nom(espace_libre &e,
                                               const char *texte,
                                               size_t longueur,
                                               size_t lisible) {
    char *nom = e.bas;
    if (longueur < 16 && lisible >= 16 && e.taille() >= 16) {
        // the free space holds the name too
        DEPOISONNE(nom, 16);
        memcpy(nom, texte, 16);
        EMPOISONNE(nom + longueur + 1, 16 - (longueur + 1));
    } else {
        if (e.taille() < longueur + 1) [[unlikely]] {
            e = nouveau_bloc(longueur + 1);
            nom = e.bas;
        }
        DEPOISONNE(nom, longueur + 1);
        memcpy(nom, texte, longueur);
    }
    nom[longueur] = '\0';
    e.bas += longueur + 1;
    return nom;
}

// A leaf holding `nom`, from `e`, which holds a node; the caller counts it
// among the live allocations.
[[gnu::always_inline]] inline noeud *feuille(espace_libre &e, char *nom) {
    e.haut -= sizeof(noeud);
    DEPOISONNE(e.haut, sizeof(noeud));
    auto *x = reinterpret_cast<noeud *>(e.haut);
    x->nom = nom;
    x->premier_fils = nullptr;
    x->dernier_fils = nullptr;
    x->suiv = nullptr;
    return x;
}

// Appends `fils` as the last child of `pere`.
[[gnu::always_inline]] inline void ajoute(noeud *pere, noeud *fils) {
    if (pere->premier_fils == nullptr)
        pere->premier_fils = fils;
    else
        pere->dernier_fils->suiv = fils;
    pere->dernier_fils = fils;
}

// Whether two names are the same bytes.  Names are mostly short, where a
// plain loop beats a call; long ones go to strcmp.
inline bool memes_noms(const char *a, const char *b) {
    for (int k = 0; k < 16; ++k) {
        if (a[k] != b[k])
            return false;
        if (a[k] == '\0')
            return true;
    }
    return strcmp(a + 16, b + 16) == 0;
}

// `p` reallocated to `octets`; out of line, and given values, not the
// stack itself, which can then stay in registers.
[[gnu::noinline]] void *agrandit(void *p, size_t octets);

// `n` elements of `taille` bytes at `p` moved to new memory for `capacite`
// of them, aligned to `alignement`, which is more than malloc's.
[[gnu::noinline]] void *agrandit_aligne(void *p, size_t n, size_t capacite,
                                        size_t taille, size_t alignement);

// A growable array for the explicit stacks of the walks, kept as pointers
// to its top and to the end of its space, which a loop holds in registers.
// Allocation failure is fatal, like everywhere else.
template <typename T> struct pile {
    T *base = nullptr;
    T *haut = nullptr; // just above the top element
    T *limite = nullptr;

    pile() = default;
    pile(const pile &) = delete;
    pile &operator=(const pile &) = delete;
    ~pile() { free(base); }

    // A new element on top, to be filled in place.
    T &nouveau() {
        if (haut == limite) [[unlikely]] {
            size_t n = static_cast<size_t>(limite - base);
            if (n > SIZE_MAX / 2 / sizeof(T)) // twice as much is no size
                erreur_allocation();
            size_t capacite = n != 0 ? 2 * n : 64;
            // malloc's memory is aligned for every type but the vectors,
            // which an element may hold (the reader's open elements): 16
            // bytes, which is malloc's alignment on x86-64 but not on every
            // 32-bit system.
            if constexpr (alignof(T) > alignof(std::max_align_t))
                base = static_cast<T *>(
                    agrandit_aligne(base, n, capacite, sizeof(T), alignof(T)));
            else
                base = static_cast<T *>(agrandit(base, capacite * sizeof(T)));
            haut = base + n;
            limite = base + capacite;
        }
        return *haut++;
    }
    void empile(T valeur) { nouveau() = valeur; }
    T &sommet() { return haut[-1]; }
    T depile() { return *--haut; }
    bool vide() const { return haut == base; }
    size_t taille() const { return static_cast<size_t>(haut - base); }
};

} // namespace lecteur

#endif
