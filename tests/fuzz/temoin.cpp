// SPDX-License-Identifier: MIT
// A second copy of the reader module, built as another flavour than the one
// the harness tests (another window over the stream, the skips with or
// without SSE2: chosen by the macros this file is compiled with), so that
// the harness can hold every reading against a reading by other code.  A
// fault of one flavour (a skip's newline count, a window that gives back a
// byte wrongly) then shows as two flavours that disagree, even where the
// flavour's own two ways of reading (its shortcuts and token by token) share
// the fault.
//
// The module's files are compiled here whole, in one unit, their public
// names and their namespace renamed so that they do not clash with the
// module the harness links.  Only lit_temoin is seen from outside.
#include "temoin.h"

#define yyin temoin_yyin
#define DEBUG temoin_DEBUG
#define analyseur_xml temoin_analyseur_xml
#define fin_en_erreur temoin_fin_en_erreur
#define copie_nom temoin_copie_nom
#define cree_noeud temoin_cree_noeud
#define ajoute_fils temoin_ajoute_fils
#define libere_arbre temoin_libere_arbre
#define affiche_arbre temoin_affiche_arbre
#define compare_arbres temoin_compare_arbres
#define compare_arbres_rec temoin_compare_arbres_rec
#define nom_token temoin_nom_token
#define lecteur temoin_lecteur

#include "arbre.cpp"
#include "fenetre.cpp"
#include "lecteur.cpp"
#include "stockage.cpp"

#ifndef ANALYSEUR_XML_FIN_RATTRAPABLE
#error "build the witness with -DANALYSEUR_XML_FIN_RATTRAPABLE"
#endif

bool lit_temoin(FILE *f, std::string &arbre) {
    yyin = f;
    DEBUG = 0;
    noeud *racine = nullptr;
    try {
        racine = analyseur_xml();
    } catch (const fin_en_erreur &) {
        return false;
    }
    char *texte = nullptr;
    size_t taille = 0;
    FILE *m = open_memstream(&texte, &taille);
    if (m == nullptr)
        abort();
    FILE *sortie = stdout;
    stdout = m;
    affiche_arbre(racine);
    stdout = sortie;
    if (fclose(m) != 0)
        abort();
    arbre.assign(texte, taille);
    free(texte);
    libere_arbre(racine);
    return true;
}
