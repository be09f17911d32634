// SPDX-License-Identifier: MIT
// The out-of-line part of the module's storage (stockage.h): new blocks of
// the pool, faulted in at once past a size, their release, the undoing of
// a failed reading in the fuzz harness's build, and the stacks' growth.
// Calls only the C library and the kernel (sysconf, madvise).
#include "stockage.h"

#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

// Linux 5.14's prefault of pages for writing, which the headers of some C
// libraries (musl's) do not name yet; an older kernel refuses it, and the
// pages then fault as they are touched.
#if defined(__linux__) && !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23
#endif

namespace lecteur {

bloc_du_pool *dernier_bloc;
espace_libre libre;
size_t nb_vivants;

namespace {

// Block sizes double from the smaller to the larger, so that small
// documents stay small and large ones take few blocks.
constexpr size_t taille_bloc_min = size_t{1} << 16;
constexpr size_t taille_bloc_max = size_t{1} << 20;
size_t taille_bloc = taille_bloc_min; // the next block's
size_t taille_des_blocs;              // all of them together

// Fresh memory costs a page fault per page touched, which the kernel
// serves one by one.  Once the blocks hold this much, each new one is
// faulted in whole as it comes, in one call, which saves the kernel some
// work per page (about a tenth of the system time of large trees here);
// the part of the last block that stays unused then takes memory too, but
// is less than 2% of what the blocks hold.
constexpr size_t seuil_de_preremplissage = 64 * taille_bloc_max;

// Faults in the pages of [debut, debut + taille) that lie wholly inside it.
// Where the kernel does not know how, nothing happens: the pages will
// fault as they are touched.
void preremplit([[maybe_unused]] void *debut, [[maybe_unused]] size_t taille) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // 4 KiB on x86, 16 or 64 KiB on some aarch64 and ppc64el kernels
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    auto *p = static_cast<char *>(debut);
    size_t avant = (page - reinterpret_cast<uintptr_t>(p) % page) % page;
    if (taille > avant && (taille - avant) / page != 0)
        madvise(p + avant, (taille - avant) / page * page, MADV_POPULATE_WRITE);
#endif
}

} // namespace

void erreur_allocation() {
    fputs("erreur d'allocation\n", stderr);
    termine();
}

espace_libre nouveau_bloc(size_t besoin) {
    size_t taille = taille_bloc;
    if (besoin > SIZE_MAX - sizeof(bloc_du_pool) - alignof(noeud))
        erreur_allocation();
    if (besoin > taille - sizeof(bloc_du_pool) - alignof(noeud))
        taille = besoin + sizeof(bloc_du_pool) + alignof(noeud);
    else if (taille_bloc < taille_bloc_max)
        taille_bloc *= 2;
    auto *b = static_cast<bloc_du_pool *>(malloc(taille));
    if (b == nullptr)
        erreur_allocation();
    if (taille_des_blocs >= seuil_de_preremplissage)
        preremplit(b, taille);
    taille_des_blocs += taille;
    b->precedent = dernier_bloc;
    dernier_bloc = b;
    espace_libre e;
    e.bas = reinterpret_cast<char *>(b + 1);
    // nodes are cut downwards from an address they can live at
    e.haut = reinterpret_cast<char *>(b) + (taille & -alignof(noeud));
    EMPOISONNE(e.bas, e.haut - e.bas);
    return e;
}

void rend_allocations(size_t n) {
    nb_vivants -= n;
    if (nb_vivants != 0)
        return;
    while (dernier_bloc != nullptr) {
        bloc_du_pool *precedent = dernier_bloc->precedent;
        DEPOISONNE(dernier_bloc, sizeof(bloc_du_pool));
        free(dernier_bloc);
        dernier_bloc = precedent;
    }
    libre = {nullptr, nullptr};
    taille_bloc = taille_bloc_min; // the next trees start small again
    taille_des_blocs = 0;
}

#ifdef ANALYSEUR_XML_FIN_RATTRAPABLE
etat_du_pool etat_du_pool_actuel() {
    return {dernier_bloc, libre, nb_vivants, taille_bloc, taille_des_blocs};
}

void revient_a(const etat_du_pool &e) {
    while (dernier_bloc != e.dernier) {
        bloc_du_pool *precedent = dernier_bloc->precedent;
        free(dernier_bloc);
        dernier_bloc = precedent;
    }
    libre = e.libre;
    if (libre.bas != nullptr)
        EMPOISONNE(libre.bas, libre.haut - libre.bas);
    nb_vivants = e.vivants;
    taille_bloc = e.taille;
    taille_des_blocs = e.taille_des_blocs;
}
#endif

void *agrandit(void *p, size_t octets) {
    p = realloc(p, octets);
    if (p == nullptr)
        erreur_allocation();
    return p;
}

void *agrandit_aligne(void *p, size_t n, size_t capacite, size_t taille,
                      size_t alignement) {
    void *q = aligned_alloc(alignement, capacite * taille);
    if (q == nullptr)
        erreur_allocation();
    if (n != 0)
        memcpy(q, p, n * taille);
    free(p);
    return q;
}

} // namespace lecteur
