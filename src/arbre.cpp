// SPDX-License-Identifier: MIT
// The element tree: nodes made and linked, released, printed and compared
// (the tree operations of analyseur_xml.h).  Nodes and names come from the
// pool of stockage.h, and every walk goes by an explicit stack on the heap,
// so that a tree nested a million levels deep costs memory, not the machine
// stack.  Calls only stockage.h and the C library.
#include "analyseur_xml.h"
#include "stockage.h"

#include <cstdio>
#include <cstring>

using lecteur::pile;

char *copie_nom(const char *texte) {
    size_t n = strlen(texte);
    ++lecteur::nb_vivants;
    return lecteur::alloue_nom(lecteur::libre, texte, n, n);
}

noeud *cree_noeud(char *nom) {
    ++lecteur::nb_vivants;
    lecteur::place_pour_un_noeud(lecteur::libre);
    return lecteur::feuille(lecteur::libre, nom);
}

noeud *ajoute_fils(noeud *pere, noeud *fils) {
    lecteur::ajoute(pere, fils);
    return pere;
}

// Releases without a stack: the children of each node about to be released
// are spliced into the chain of nodes still to release, just after it, so
// the walk is a single loop over that chain.  It ends where the root's own
// siblings begin, which are not touched.  The pool learns the count once,
// at the end; only a sanitizer build marks each node and name as freed.
void libere_arbre(noeud *racine) {
    noeud *const arret = racine->suiv;
    noeud *x = racine;
    size_t n = 0;
    do { // the root is never its own next sibling
        noeud *suivant = x->suiv;
        noeud *fils = x->premier_fils;
        if (fils != nullptr) {
            x->dernier_fils->suiv = suivant;
            suivant = fils;
        }
#ifdef ANALYSEUR_XML_AVEC_ASAN
        EMPOISONNE(x->nom, strlen(x->nom) + 1);
        EMPOISONNE(x, sizeof(noeud));
#endif
        ++n;
        x = suivant;
    } while (x != arret);
    lecteur::rend_allocations(2 * n); // each node and its name
}

void affiche_arbre(noeud *racine) {
    // Each stacked node has had its opening tag printed; the entry beside
    // it is the next child to print.
    struct ouvert {
        noeud *x;
        noeud *fils;
    };
    pile<ouvert> ouverts;
    printf("<%s> ", racine->nom);
    ouverts.empile({racine, racine->premier_fils});
    while (!ouverts.vide()) {
        ouvert &o = ouverts.sommet();
        if (o.fils == nullptr) {
            printf("</%s> ", o.x->nom);
            ouverts.depile();
            continue;
        }
        noeud *fils = o.fils;
        o.fils = fils->suiv;
        printf("<%s> ", fils->nom);
        ouverts.empile({fils, fils->premier_fils});
    }
}

namespace {

// One line of the verbose comparison: the depth in blanks, then the pair.
void trace_paire(const noeud *a, const noeud *b, size_t profondeur) {
    static const char blancs[] =
        "                                                                ";
    constexpr size_t nb_blancs = sizeof blancs - 1;
    while (profondeur > 0) {
        size_t k = profondeur < nb_blancs ? profondeur : nb_blancs;
        fwrite(blancs, 1, k, stdout);
        profondeur -= k;
    }
    fputs(a->nom, stdout);
    fputs(" <------------> ", stdout);
    fputs(b->nom, stdout);
    putchar('\n');
}

} // namespace

int compare_arbres(noeud *racine1, noeud *racine2, int verbose) {
    return compare_arbres_rec(racine1, racine2, verbose, 0);
}

namespace {

// Pre-order walk of both trees in step.  A pair that differs makes every
// enclosing pair differ, so the first difference ends the whole walk.  The
// pair being compared is (a, b) and the pair of their next siblings
// (s1, s2); the stack holds, for each pair of ancestors, the pair of their
// next siblings, to go on with once their children are done.  The roots'
// siblings are not part of the trees.
template <bool trace>
int compare_en_parallele(noeud *a, noeud *b, size_t profondeur) {
    struct freres {
        noeud *s1;
        noeud *s2;
    };
    pile<freres> ouverts;
    noeud *s1 = nullptr;
    noeud *s2 = nullptr;
    for (;;) {
        if (trace)
            trace_paire(a, b, profondeur + ouverts.taille());
        if (!lecteur::memes_noms(a->nom, b->nom))
            return 0;
        noeud *f1 = a->premier_fils;
        noeud *f2 = b->premier_fils;
        if (f1 != nullptr && f2 != nullptr) {
            ouverts.empile({s1, s2});
            a = f1;
            b = f2;
            s1 = a->suiv;
            s2 = b->suiv;
            continue;
        }
        if (f1 != f2)
            return 0; // children on one side only
        while (s1 == nullptr || s2 == nullptr) {
            if (s1 != s2)
                return 0; // one has more children than the other
            if (ouverts.vide())
                return 1;
            freres f = ouverts.depile();
            s1 = f.s1;
            s2 = f.s2;
        }
        a = s1;
        b = s2;
        s1 = a->suiv;
        s2 = b->suiv;
    }
}

} // namespace

int compare_arbres_rec(noeud *racine1, noeud *racine2, int verbose,
                       int profondeur) {
    size_t p = static_cast<size_t>(profondeur);
    return verbose ? compare_en_parallele<true>(racine1, racine2, p)
                   : compare_en_parallele<false>(racine1, racine2, p);
}
