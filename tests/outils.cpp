// SPDX-License-Identifier: MIT
#include "outils.h"

#include "analyseur_xml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

std::ostream &operator<<(std::ostream &os, const issue &i) {
    return os << "{statut " << i.statut << ", sortie \"" << i.sortie
              << "\", erreur \"" << i.erreur << "\"}";
}

namespace {

// Closes `f` once read, which also deletes a file made by tmpfile, so a stream can be passed here
// only once.
std::string contenu_de(FILE *f) {
    std::string s;
    // The child wrote through a descriptor that shares this file's offset, which is now at the end
    // of what it wrote.
    rewind(f);
    char tampon[1 << 16];
    size_t n;
    while ((n = fread(tampon, 1, sizeof tampon, f)) > 0)
        s.append(tampon, n);
    fclose(f);
    return s;
}

} // namespace

// Runs `corps` in a forked child with both outputs sent to temporary files, which, unlike pipes,
// cannot fill up and block the child while the parent waits.
issue dans_un_processus(const std::function<void()> &corps) {
    FILE *sortie = tmpfile();
    FILE *erreur = tmpfile();
    if (sortie == nullptr || erreur == nullptr)
        abort();
    // Bytes still buffered at the fork would be copied into the child and written again, into the
    // captured output.
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0)
        abort();
    if (pid == 0) {
        dup2(fileno(sortie), STDOUT_FILENO);
        dup2(fileno(erreur), STDERR_FILENO);
        corps();
        // exit, not _exit: it flushes what `corps` left in stdout's buffer, which would otherwise
        // be missing from the capture.
        exit(0);
    }
    int etat = 0;
    waitpid(pid, &etat, 0);
    // A death by signal is reported as a shell does: SIGABRT, 6, gives 134.
    int statut = WIFEXITED(etat) ? WEXITSTATUS(etat) : 128 + WTERMSIG(etat);
    return {contenu_de(sortie), contenu_de(erreur), statut};
}

void execute(const char *programme, const std::vector<std::string> &argv) {
    std::vector<char *> args;
    const char *lanceur = getenv("COMPARE_ARBRES_XML_LANCEUR");
#ifdef COMPARE_ARBRES_XML_EMULATEUR
    // Built for another machine: the program runs under the user-mode
    // emulator that runs these tests, with the same argv[0] (its -0).
    if (lanceur == nullptr || *lanceur == '\0')
        lanceur = COMPARE_ARBRES_XML_EMULATEUR;
#endif
    std::string zero = "-0";
    // With launcher L, program P and argv {"x", "a"}, the command is L -0 x P a: argv[0] travels
    // through -0, as the launcher takes the program's path in its place.
    if (lanceur != nullptr && *lanceur != '\0') {
        args.push_back(const_cast<char *>(lanceur));
        if (!argv.empty()) {
            args.push_back(zero.data());
            args.push_back(const_cast<char *>(argv[0].c_str()));
        }
        args.push_back(const_cast<char *>(programme));
        for (size_t k = 1; k < argv.size(); ++k)
            args.push_back(const_cast<char *>(argv[k].c_str()));
        args.push_back(nullptr);
        execv(lanceur, args.data());
    } else {
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(programme, args.data());
    }
    // Reached only when execv fails; nothing inherited from the test process is flushed or run at
    // exit.
    _exit(127);
}

// `avant` runs in the child just before the exec, so a change it makes to the environment or
// descriptors stays out of the test process.
issue lance(const std::vector<std::string> &argv,
            const std::function<void()> &avant) {
    return dans_un_processus([&] {
        if (avant)
            avant();
        execute(programme_teste, argv);
    });
}

noeud *lit(const std::string &document, size_t tampon) {
    FILE *f = tmpfile();
    if (f == nullptr)
        abort();
    fwrite(document.data(), 1, document.size(), f);
    rewind(f);
    // Declared outside the `if` because the stream uses this buffer until fclose.
    std::vector<char> zone(tampon);
    if (tampon != 0)
        setvbuf(f, zone.data(), _IOFBF, tampon);
    yyin = f;
    noeud *racine = analyseur_xml();
    fclose(f);
    return racine;
}

// Reading in a child lets a rejected document end the process without ending the tests.
issue lit_et_affiche(const std::string &document, size_t tampon) {
    return dans_un_processus([&] {
        noeud *racine = lit(document, tampon);
        affiche_arbre(racine);
        libere_arbre(racine);
    });
}

void verifie_lecture(const std::string &document, const issue &attendue) {
    EXPECT_EQ(lit_et_affiche(document), attendue);
    for (size_t tampon : petits_tampons) {
        SCOPED_TRACE("stream buffer of " + std::to_string(tampon) + " bytes");
        EXPECT_EQ(lit_et_affiche(document, tampon), attendue);
    }
}

dossier_temporaire::dossier_temporaire() {
    std::string modele =
        (std::filesystem::temp_directory_path() / "cax-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `modele` then holds the real path.
    if (mkdtemp(modele.data()) == nullptr)
        abort();
    chemin = modele;
}

dossier_temporaire::~dossier_temporaire() {
    // With an error code, remove_all reports a failed removal there instead of throwing from the
    // destructor.
    std::error_code ignore;
    std::filesystem::remove_all(chemin, ignore);
}

std::string dossier_temporaire::ecrit(const std::string &nom,
                                      const std::string &contenu) const {
    std::string p = chemin + "/" + nom;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(p, std::ios::binary) << contenu;
    return p;
}

std::string remplace(std::string texte, const std::string &motif,
                     const std::string &par) {
    // The search resumes after the inserted text, so `par` may contain `motif`: "aba" with "a"
    // made "aa" gives "aabaa". `motif` must not be empty, as it would match at every position.
    for (size_t i = texte.find(motif); i != std::string::npos;
         i = texte.find(motif, i + par.size()))
        texte.replace(i, motif.size(), par);
    return texte;
}

std::string repete(const std::string &motif, size_t n) {
    std::string s;
    s.reserve(motif.size() * n);
    for (size_t k = 0; k < n; ++k)
        s += motif;
    return s;
}
