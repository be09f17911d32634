// SPDX-License-Identifier: MIT
// Running code in a child process and capturing everything it writes, so
// that fatal paths (which end the process) are checked as real exits: the
// whole standard output, the whole standard error and the exit status.
#ifndef OUTILS_H
#define OUTILS_H

#include "analyseur_xml.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

struct issue {
    std::string sortie; // standard output
    std::string erreur; // standard error
    int statut;         // exit status, or 128 + signal number
    bool operator==(const issue &) const = default;
};

std::ostream &operator<<(std::ostream &os, const issue &i);

// Runs `corps` in a forked child whose standard output and error go to
// files; the child exits with 0 if `corps` returns.
issue dans_un_processus(const std::function<void()> &corps);

// Replaces this process with `programme`, given `argv` (argv[0]
// included), or ends it with status 127.  Built for another machine, the
// program runs under the emulator that runs these tests.  With
// COMPARE_ARBRES_XML_LANCEUR in the environment, it runs under that
// program instead (a checker such as tests/sous_memcheck), which is given,
// as qemu-user is, `-0 ARGV0 PROGRAMME ARGUMENTS...`.
[[noreturn]] void execute(const char *programme,
                          const std::vector<std::string> &argv);

// The program that the tests of this executable run (programme_teste.cpp).
extern const char *const programme_teste;

// Runs programme_teste with these arguments (argv[0] included); `avant`, if
// given, runs in the child just before the program starts (to redirect its
// output or cap its memory).
issue lance(const std::vector<std::string> &argv,
            const std::function<void()> &avant = {});

// Reads `document` with the reader, in this process; returns the root.
// With `tampon`, the stream reads through a buffer of that many bytes.
noeud *lit(const std::string &document, size_t tampon = 0);

// Reads `document` as the reader's input in a child and prints the tree.
issue lit_et_affiche(const std::string &document, size_t tampon = 0);

// Stream buffer sizes that put the ends of the buffer at every place of a
// short tag or text: the reader must not see them.
inline constexpr size_t petits_tampons[] = {1, 2, 3, 5, 8, 13};

// Checks that `document`, read with the stream's own buffer and with each
// of petits_tampons, ends as `attendue` every time.
void verifie_lecture(const std::string &document, const issue &attendue);

// A fresh directory, removed with its files at destruction.
struct dossier_temporaire {
    std::string chemin;
    dossier_temporaire();
    ~dossier_temporaire();
    dossier_temporaire(const dossier_temporaire &) = delete;
    dossier_temporaire &operator=(const dossier_temporaire &) = delete;
    // Writes `contenu` to the file `nom` in the directory; returns its path.
    std::string ecrit(const std::string &nom, const std::string &contenu) const;
};

// Replaces every occurrence of `motif` in `texte`.
std::string remplace(std::string texte, const std::string &motif,
                     const std::string &par);

// `motif` `n` times over.
std::string repete(const std::string &motif, size_t n);

// What the tool writes, for building expected outputs.
namespace texte {
inline const std::string egaux = "arbres egaux\n";
inline const std::string differents = "arbres diff\xc3\xa9rents\n";

inline std::string analyse(const std::string &chemin) {
    return "analyse du fichier : " + chemin + "\n";
}

// Standard error of a run that read both documents.
inline std::string lus(const std::string &p1, const std::string &p2) {
    return analyse(p1) + analyse(p2) + "comparaison des arbres\n";
}

inline std::string erreur(long long ligne, const char *regle) {
    return "Ligne " + std::to_string(ligne) + " : erreur : " + regle + "\n";
}

inline std::string mal_forme(long long ligne, const std::string &ouvrante,
                             const std::string &fermante) {
    return "Ligne " + std::to_string(ligne) +
           " : arbre mal forme: balise ouvrante : \"" + ouvrante +
           "\" balise fermante : \"" + fermante + "\"\n";
}
} // namespace texte

#endif
