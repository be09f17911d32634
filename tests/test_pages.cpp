// SPDX-License-Identifier: MIT
// The pool's prefault on a machine whose pages are 64 KiB, as on many
// ppc64el and some aarch64 kernels, which this machine cannot be asked to
// be: this test program is linked with --wrap for sysconf, madvise and
// malloc (see CMakeLists.txt), so that the module's calls come here.
// sysconf says that a page is 64 KiB, malloc notes the large blocks it
// gives, and madvise notes the ranges it is asked to prefault, which must
// be exactly the 64 KiB pages that lie wholly inside a block.
#include "outils.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" {
long __real_sysconf(int nom);
int __real_madvise(void *debut, size_t taille, int conseil);
void *__real_malloc(size_t taille);
long __wrap_sysconf(int nom);
int __wrap_madvise(void *debut, size_t taille, int conseil);
void *__wrap_malloc(size_t taille);
}

namespace {

constexpr uintptr_t page = uintptr_t{64} << 10;

struct plage {
    uintptr_t debut;
    uintptr_t fin;
};

// What the module asked for, in fixed arrays: the module's own mallocs
// come here, and nothing here may call malloc.
constexpr size_t nb_max = 4096;
plage blocs[nb_max];
size_t nb_blocs;
plage prefautes[nb_max];
size_t nb_prefautes;

} // namespace

long __wrap_sysconf(int nom) {
    if (nom == _SC_PAGESIZE)
        return static_cast<long>(page);
    return __real_sysconf(nom);
}

int __wrap_madvise(void *debut, size_t taille, int conseil) {
    if (conseil == MADV_POPULATE_WRITE && nb_prefautes < nb_max) {
        auto d = reinterpret_cast<uintptr_t>(debut);
        prefautes[nb_prefautes++] = {d, d + taille};
    }
    return __real_madvise(debut, taille, conseil);
}

void *__wrap_malloc(size_t taille) {
    void *p = __real_malloc(taille);
    if (p != nullptr && taille >= page && nb_blocs < nb_max) {
        auto d = reinterpret_cast<uintptr_t>(p);
        blocs[nb_blocs++] = {d, d + taille};
    }
    return p;
}

namespace {

// Elements enough for 96 MiB of trees (a node and a two-byte name each:
// 2.9 million where pointers have 64 bits, 5.6 million where they have
// 32), past the size from which each new block is prefaulted.
TEST(Pages, DeSoixanteQuatreKibioctets) {
    const size_t elements = (size_t{96} << 20) / (sizeof(noeud) + 2);
    const std::string document = "<a>" + repete("<b></b>", elements) + "</a>";
    nb_blocs = nb_prefautes = 0;
    noeud *racine = lit(document);
    libere_arbre(racine);
    ASSERT_GT(nb_prefautes, 0U) << "no block was prefaulted";
    for (size_t k = 0; k < nb_prefautes; ++k) {
        const plage &p = prefautes[k];
        SCOPED_TRACE("prefault " + std::to_string(k));
        EXPECT_EQ(p.debut % page, 0U);
        EXPECT_EQ(p.fin % page, 0U);
        // the block it lies in, whose whole pages it must cover
        const plage *b = nullptr;
        for (size_t j = 0; j < nb_blocs; ++j)
            if (blocs[j].debut <= p.debut && p.fin <= blocs[j].fin)
                b = &blocs[j];
        ASSERT_NE(b, nullptr) << "outside every block";
        EXPECT_EQ(p.debut, (b->debut + page - 1) / page * page);
        EXPECT_EQ(p.fin, b->fin / page * page);
    }
}

} // namespace
