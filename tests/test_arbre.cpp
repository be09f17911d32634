// SPDX-License-Identifier: MIT
// The element tree: building, printing, comparing and releasing.
#include "analyseur_xml.h"
#include "outils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Builds a tree from a compact form: "a(b(c),d)" is a with children b and
// c, b having the child c.  Names are runs of letters.
noeud *lit_forme(const char *&p) {
    // Collects the bytes up to '(', ',', ')' or the end of the form and leaves p on that stop,
    // which tells the caller what follows.
    std::string nom;
    while (*p != '\0' && strchr("(),", *p) == nullptr)
        nom += *p++;
    // The node keeps the pointer it is given, so it gets its own copy: nom dies when this call
    // returns.
    noeud *x = cree_noeud(copie_nom(nom.c_str()));
    if (*p == '(') {
        // Each turn first steps over the '(' or ',' under p, then reads one child. In "a(b(c),d)"
        // the call for b consumes "b(c)" and leaves p on ',', so the loop goes round again for d.
        do {
            ++p;
            ajoute_fils(x, lit_forme(p));
        } while (*p == ',');
        // Without this step, the caller reading b in "a(b(c),d)" would find ')' instead of ',' and
        // drop d.
        ++p; // ')'
    }
    return x;
}

// The parameter is this function's own copy of the pointer, so lit_forme can advance it without
// moving the caller's. The form must close its parentheses, because lit_forme steps over the ')'
// without checking that it is there.
noeud *arbre(const char *forme) {
    return lit_forme(forme);
}

TEST(Arbre, CreeNoeudFaitUneFeuille) {
    char *nom = copie_nom("a");
    noeud *x = cree_noeud(nom);
    // Compares addresses, not text: the node must hold the very string it was given. That is why
    // the test releases the tree and never nom itself.
    EXPECT_EQ(x->nom, nom);
    EXPECT_STREQ(x->nom, "a");
    EXPECT_EQ(x->premier_fils, nullptr);
    EXPECT_EQ(x->dernier_fils, nullptr);
    EXPECT_EQ(x->suiv, nullptr);
    libere_arbre(x);
}

TEST(Arbre, AjouteFilsChaineLesEnfantsDansLOrdre) {
    noeud *a = cree_noeud(copie_nom("a"));
    noeud *b = cree_noeud(copie_nom("b"));
    noeud *c = cree_noeud(copie_nom("c"));
    // ajoute_fils returns the parent, not the child just added.
    EXPECT_EQ(ajoute_fils(a, b), a);
    EXPECT_EQ(a->premier_fils, b);
    EXPECT_EQ(a->dernier_fils, b);
    EXPECT_EQ(ajoute_fils(a, c), a);
    EXPECT_EQ(a->premier_fils, b);
    EXPECT_EQ(a->dernier_fils, c);
    EXPECT_EQ(b->suiv, c);
    EXPECT_EQ(c->suiv, nullptr);
    // Releasing the root is enough, since b and c now belong to its subtree.
    libere_arbre(a);
}

TEST(Arbre, AfficheLaFormeCrochetee) {
    const struct {
        const char *forme;
        const char *attendu;
    } cas[] = {
        {"a", "<a> </a> "},
        {"a(b,c)", "<a> <b> </b> <c> </c> </a> "},
        {"a(b(c(d)),e)", "<a> <b> <c> <d> </d> </c> </b> <e> </e> </a> "},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.forme);
        // The forked child starts with a copy of this process's memory, so the lambda can use c by
        // reference.
        issue i = dans_un_processus([&] {
            noeud *x = arbre(c.forme);
            affiche_arbre(x);
            libere_arbre(x);
        });
        EXPECT_EQ(i, (issue{c.attendu, "", 0}));
    }
}

// The comparison's result and, with verbose on, its whole trace.
struct cas_comparaison {
    const char *gauche;
    const char *droite;
    // Expected return value of compare_arbres, 1 for equal and 0 for different; the test also
    // carries it as the child's exit status.
    int egaux;
    const char *trace;
};

// The trace has one line per pair of nodes compared, indented by one space per level. In "a(b(c))"
// against "a(b)", c has no partner, so the trace stops after b although the result is 0.
const cas_comparaison comparaisons[] = {
    {"a", "a", 1, "a <------------> a\n"},
    {"a", "b", 0, "a <------------> b\n"},
    {"Ab", "ab", 0, "Ab <------------> ab\n"},
    {"a(b,c)", "a(b,c)", 1,
     "a <------------> a\n b <------------> b\n c <------------> c\n"},
    // Surplus children are found after the common ones, never printed.
    {"a(b,c)", "a(b,c,d)", 0,
     "a <------------> a\n b <------------> b\n c <------------> c\n"},
    {"a(b(c))", "a(b)", 0, "a <------------> a\n b <------------> b\n"},
    {"a(b(c),d)", "a(b(c),e)", 0,
     "a <------------> a\n b <------------> b\n  c <------------> c\n"
     " d <------------> e\n"},
    // The first difference ends the walk at every level.
    {"a(x(y),c,d)", "a(z(y),c,d)", 0,
     "a <------------> a\n x <------------> z\n"},
    {"a(b(c(d(e))),f)", "a(b(c(d(E))),f)", 0,
     "a <------------> a\n b <------------> b\n  c <------------> c\n"
     "   d <------------> d\n    e <------------> E\n"},
};

TEST(Arbre, CompareEtTrace) {
    for (const auto &c : comparaisons) {
        SCOPED_TRACE(std::string(c.gauche) + " ~ " + c.droite);
        // The result must not depend on verbose: with 0 the same status is expected and the output
        // must be empty.
        for (int verbose : {0, 1}) {
            issue i = dans_un_processus([&] {
                noeud *x = arbre(c.gauche);
                noeud *y = arbre(c.droite);
                int r = compare_arbres(x, y, verbose);
                libere_arbre(x);
                libere_arbre(y);
                // _exit does not flush stdio buffers, so without this call the trace still held in
                // memory would be lost.
                fflush(stdout);
                // Passes the result out as the exit status, so here 1 means equal trees and not a
                // failure.
                _exit(r);
            });
            EXPECT_EQ(i, (issue{verbose ? c.trace : "", "", c.egaux}));
        }
    }
}

TEST(Arbre, CompareRecIndenteDepuisLaProfondeurDonnee) {
    issue i = dans_un_processus([] {
        noeud *x = arbre("a(b)");
        noeud *y = arbre("a(b)");
        // The last argument is the starting depth: with 3, the roots are printed after three
        // spaces and their children after four.
        int r = compare_arbres_rec(x, y, 1, 3);
        libere_arbre(x);
        libere_arbre(y);
        fflush(stdout);
        _exit(r);
    });
    EXPECT_EQ(
        i, (issue{"   a <------------> a\n    b <------------> b\n", "", 1}));
}

// The release stops at the given node's subtree: a sibling stays usable.
TEST(Arbre, LibereNeTouchePasAuxFreres) {
    noeud *b = arbre("b(x,y(z))");
    noeud *c = arbre("c(w)");
    // Links the siblings by hand, without a parent, so that b can be released while c stays in
    // use.
    b->suiv = c;
    libere_arbre(b);
    issue i = dans_un_processus([&] { affiche_arbre(c); });
    EXPECT_EQ(i, (issue{"<c> <w> </w> </c> ", "", 0}));
    libere_arbre(c);
}

// Depth and width cost heap, not stack: a million levels and a million
// siblings are built, compared, printed and released.
TEST(Arbre, ProfondEtLarge) {
    constexpr int n = 1000000;
    auto profond = [] {
        noeud *racine = cree_noeud(copie_nom("p"));
        noeud *x = racine;
        // Starts at 1 because the root already counts, which gives n nodes in all. The loop
        // descends to the new node each time; lit_forme would recurse once per level.
        for (int k = 1; k < n; ++k) {
            noeud *y = cree_noeud(copie_nom("p"));
            ajoute_fils(x, y);
            x = y;
        }
        return racine;
    };
    auto large = [] {
        noeud *racine = cree_noeud(copie_nom("l"));
        for (int k = 1; k < n; ++k)
            ajoute_fils(racine, cree_noeud(copie_nom("f")));
        return racine;
    };
    noeud *p1 = profond();
    noeud *p2 = profond();
    noeud *l1 = large();
    noeud *l2 = large();
    EXPECT_EQ(compare_arbres(p1, p2, 0), 1);
    EXPECT_EQ(compare_arbres(l1, l2, 0), 1);
    // The roots are named p and l, so the two trees already differ at the first pair.
    EXPECT_EQ(compare_arbres(p1, l1, 0), 0);
    issue i = dans_un_processus([&] { affiche_arbre(p1); });
    // A child killed by a signal, as on a stack overflow, would give 128 plus the signal number
    // here.
    EXPECT_EQ(i.statut, 0);
    // Each node writes an opening and a closing tag, 9 bytes with their spaces, so 9,000,000 bytes
    // are expected.
    EXPECT_EQ(i.sortie.size(), size_t{n} * strlen("<p> </p> "));
    libere_arbre(p1);
    libere_arbre(p2);
    libere_arbre(l1);
    libere_arbre(l2);
}

} // namespace
