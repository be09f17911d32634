// SPDX-License-Identifier: MIT
// Fuzz harness of squelette_xml: its skeleton writer, as the program runs
// it, on arbitrary bytes, and the tool's reader on what it writes.
//
// The input's first byte chooses the options: its low bit -n, the next -e,
// the rest the size of the blocks read (1 to 64 bytes); the other bytes are
// the document.  The document goes through ecrit_squelette (the program's own
// code, compiled in here without its main) from a memory file, three
// times: with that block size, with blocks larger than the document, and
// with the other choice of -n.  A fault is a crash (a sanitizer report, a
// signal) or one of these checks failing, which calls abort():
//   - a run either succeeds, writing nothing on standard error, or fails
//     with one line on standard error that names the document,
//     "squelette_xml: entree..." (status 1);
//   - a skeleton written whole is a document that the tool's reader
//     accepts, ending with its root's closing tag and a newline; what a
//     failed run wrote is one that the reader rejects;
//   - the block size changes nothing but, for a malformed document, where
//     expat sees the fault: the same status; the same skeleton when it
//     succeeds; when it fails, a message of its own and one of the two
//     skeletons a prefix of the other;
//   - with -n and without, when both succeed, the skeletons have as many
//     lines: the same elements, named otherwise;
//   - the parallel reading (lit_document with three parsers), in pieces of
//     1 to 16 bytes (the first byte's bits 1-4), writes exactly what the
//     sequential reading with the same blocks does: the same status, the
//     same skeleton, the same message, whether its pieces all went through
//     or the sequential reading took over.
//
// The reader module is built with ANALYSEUR_XML_FIN_RATTRAPABLE, so that a
// rejected skeleton throws instead of ending the process.  An input that
// passes the checks ends with status 0 and nothing on standard error,
// whether its document was well-formed or not.  Run on one input:
// harnais_squelette FILE, or harnais_squelette < FILE.
#include "analyseur_xml.h"

#define SQUELETTE_XML_SANS_MAIN
#include "../../src/squelette_codages.cpp"
#include "../../src/squelette_dtd_connues.cpp"
#include "../../src/squelette_entites.cpp"
#include "../../src/squelette_messages.cpp"
#include "../../src/squelette_xml.cpp"

#ifndef ANALYSEUR_XML_FIN_RATTRAPABLE
#error "build the harness and its module with -DANALYSEUR_XML_FIN_RATTRAPABLE"
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#ifdef __AFL_FUZZ_TESTCASE_LEN
__AFL_FUZZ_INIT();
#endif

namespace {

// Past this size an input is cut: larger ones only measure expat.
constexpr size_t taille_max = size_t{1} << 16;

void verifie(bool condition, const char *quoi) {
    if (!condition) {
        dprintf(STDERR_FILENO, "harnais_squelette : %s\n", quoi);
        abort();
    }
}

// A file in memory, emptied before each use.
int fichier_memoire(const char *nom) {
    int fd = memfd_create(nom, MFD_CLOEXEC);
    verifie(fd >= 0, "memfd_create");
    return fd;
}

std::string contenu(int fd) {
    std::string s;
    verifie(lseek(fd, 0, SEEK_SET) == 0, "lseek");
    char tampon[1 << 14];
    ssize_t n;
    while ((n = read(fd, tampon, sizeof tampon)) > 0)
        s.append(tampon, static_cast<size_t>(n));
    return s;
}

void remplace_par(int fd, const char *octets, size_t taille) {
    verifie(ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0, "ftruncate");
    while (taille > 0) {
        ssize_t n = write(fd, octets, taille);
        verifie(n > 0, "write");
        octets += n;
        taille -= static_cast<size_t>(n);
    }
    verifie(lseek(fd, 0, SEEK_SET) == 0, "lseek");
}

int document, squelette, messages, rien;

struct fin_de_squelette {
    int statut;
    std::string sortie;
    std::string message;
    bool operator==(const fin_de_squelette &) const = default;
};

// With `fils` > 0, through lit_document in pieces of `tranche` bytes.
fin_de_squelette ecrit(const char *octets, size_t taille, bool n, bool e,
                       size_t bloc, unsigned fils = 0, size_t tranche = 0) {
    remplace_par(document, octets, taille);
    remplace_par(squelette, nullptr, 0);
    remplace_par(messages, nullptr, 0);
    fflush(stderr);
    int erreur = dup(STDERR_FILENO);
    dup2(messages, STDERR_FILENO);
    int statut = 0;
    {
        sortie_tamponnee sortie(squelette);
        options_squelette o;
        o.espaces_de_noms = n;
        o.entites_texte = e;
        statut = fils == 0
                     ? ecrit_squelette(document, "entree", o, bloc, sortie)
                     : lit_document(document, "entree", o, fils, tranche, bloc,
                                    sortie);
    }
    fflush(stderr);
    dup2(erreur, STDERR_FILENO);
    close(erreur);
    return {statut, contenu(squelette), contenu(messages)};
}

// Whether the tool's reader accepts `s` (its own message thrown away).
bool lisible(const std::string &s) {
    FILE *f = fmemopen(const_cast<char *>(s.data()), s.size(), "r");
    verifie(f != nullptr, "fmemopen");
    yyin = f;
    remplace_par(rien, nullptr, 0);
    FILE *erreur = stderr;
    FILE *poubelle = fdopen(dup(rien), "w");
    verifie(poubelle != nullptr, "fdopen");
    stderr = poubelle;
    noeud *racine = nullptr;
    try {
        racine = analyseur_xml();
    } catch (const fin_en_erreur &) {
    }
    stderr = erreur;
    fclose(poubelle);
    fclose(f);
    if (racine == nullptr)
        return false;
    libere_arbre(racine);
    return true;
}

void montre(const char *quoi, const fin_de_squelette &f) {
    dprintf(STDERR_FILENO, "%s : statut %d, message \"%s\", squelette \"%s\"\n",
            quoi, f.statut, f.message.c_str(), f.sortie.c_str());
}

void constate(const fin_de_squelette &f) {
    if (f.statut == 0) {
        verifie(f.message.empty(), "un message sans échec");
        verifie(!f.sortie.empty() && f.sortie.back() == '\n',
                "un squelette qui ne finit pas par un saut de ligne");
        verifie(lisible(f.sortie), "un squelette que le lecteur refuse");
    } else {
        verifie(f.statut == 1, "un statut ni 0 ni 1");
        verifie(f.message.starts_with("squelette_xml: entree") &&
                    f.message.find('\n') == f.message.size() - 1,
                "un échec sans son message d'une ligne");
        verifie(!lisible(f.sortie),
                "un squelette incomplet que le lecteur lit");
    }
}

bool prefixe_l_un_de_l_autre(const std::string &a, const std::string &b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    return a.compare(0, n, b, 0, n) == 0;
}

size_t lignes(const std::string &s) {
    size_t n = 0;
    for (char c : s)
        n += c == '\n' ? 1 : 0;
    return n;
}

int essai(const char *octets, size_t taille) {
    if (taille == 0)
        return 0;
    auto choix = static_cast<unsigned char>(octets[0]);
    const char *doc = octets + 1;
    size_t n = taille - 1 < taille_max ? taille - 1 : taille_max;
    bool espaces = (choix & 1) != 0;
    bool entites = (choix & 2) != 0;
    fin_de_squelette petit = ecrit(doc, n, espaces, entites, 1 + (choix >> 2));
    constate(petit);
    fin_de_squelette grand = ecrit(doc, n, espaces, entites, n + 1);
    // Expat tells a malformed document where its blocks let it see the
    // fault: the message may differ, the status and what came before not.
    bool pareils = petit.statut == 0
                       ? grand == petit
                       : grand.statut == 1 && prefixe_l_un_de_l_autre(
                                                  petit.sortie, grand.sortie);
    if (!pareils) {
        montre("blocs petits", petit);
        montre("un bloc", grand);
    }
    verifie(pareils, "la taille des blocs change le squelette");
    fin_de_squelette parallele =
        ecrit(doc, n, espaces, entites, n + 1, 3, 1 + ((choix >> 2) & 15));
    if (!(parallele == grand)) {
        montre("lecture parallèle", parallele);
        montre("lecture séquentielle", grand);
    }
    verifie(parallele == grand, "la lecture parallèle écrit autre chose");
    fin_de_squelette autre = ecrit(doc, n, !espaces, entites, n + 1);
    constate(autre);
    if (autre.statut == 0 && petit.statut == 0)
        verifie(lignes(autre.sortie) == lignes(petit.sortie),
                "-n change le nombre d'éléments");
    return 0;
}

std::vector<char> lit_tout(int fd) {
    std::vector<char> v;
    char tampon[1 << 14];
    ssize_t n;
    while ((n = read(fd, tampon, sizeof tampon)) > 0)
        v.insert(v.end(), tampon, tampon + n);
    return v;
}

} // namespace

int main(int argc, char **argv) {
    DEBUG = 0;
    document = fichier_memoire("document");
    squelette = fichier_memoire("squelette");
    messages = fichier_memoire("messages");
    rien = fichier_memoire("rien");
    std::vector<char> entree;
    if (argc > 1) {
        FILE *f = fopen(argv[1], "rb");
        verifie(f != nullptr, "ouverture de l'entrée");
        entree = lit_tout(fileno(f));
        fclose(f);
        return essai(entree.data(), entree.size());
    }
#ifdef __AFL_FUZZ_TESTCASE_LEN
    __AFL_INIT();
    const unsigned char *tampon = __AFL_FUZZ_TESTCASE_BUF;
    while (__AFL_LOOP(100000))
        essai(reinterpret_cast<const char *>(tampon), __AFL_FUZZ_TESTCASE_LEN);
    return 0;
#else
    entree = lit_tout(STDIN_FILENO);
    return essai(entree.data(), entree.size());
#endif
}
