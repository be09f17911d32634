// SPDX-License-Identifier: MIT
// compare_arbres_xml: do two documents have the same element structure?
//
//   compare_arbres_xml fichier_xml fichier_xml [v]
//
// Prints "arbres egaux" (exit 0) or "arbres différents" (exit 1) on standard
// output; any third argument traces the comparison pair by pair.  Progress
// and errors go to standard error; every error exits with status 1.

#include "analyseur_xml.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Stream buffer for the documents: the reader takes one byte at a time, so
// the fewer refills the better.
char tampon[1 << 16];

// Reads one document; the file is closed before this returns.
noeud *lit_document(const char *chemin) {
    FILE *f = fopen(chemin, "r");
    if (f == nullptr) {
        fprintf(stderr, "impossible d'ouvrir le fichier %s\n", chemin);
        exit(1);
    }
    setvbuf(f, tampon, _IOFBF, sizeof tampon);
    yyin = f;
    fprintf(stderr, "analyse du fichier : %s\n", chemin);
    noeud *racine = analyseur_xml();
    fclose(f);
    return racine;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: %s fichier_xml fichier_xml [v]\n",
                argc > 0 ? argv[0] : "compare_arbres_xml");
        return 1;
    }
    int verbose = argc == 4;

    noeud *racine1 = lit_document(argv[1]);
    noeud *racine2 = lit_document(argv[2]);

    fputs("comparaison des arbres\n", stderr);
    int resultat = compare_arbres(racine1, racine2, verbose);
    libere_arbre(racine1);
    libere_arbre(racine2);

    puts(resultat ? "arbres egaux" : "arbres différents");
    // A verdict or a trace that did not reach its destination is a failure.
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fputs("erreur d'écriture sur la sortie standard\n", stderr);
        return 1;
    }
    return resultat ? 0 : 1;
}
