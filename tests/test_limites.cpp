// SPDX-License-Identifier: MIT
// The tool at the edges: nesting a million levels deep, a million siblings,
// names and texts of 16 MB, memory running out, and a standard output that
// cannot be written.  Each case runs the built program and checks its whole
// standard output, standard error and exit status.
#include "outils.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace texte;

const std::string prog = COMPARE_ARBRES_XML;
const std::string erreur_ecriture = "erreur d'\xc3\xa9"
                                    "criture sur la sortie standard\n";

// One line of the verbose trace.
std::string paire(const std::string &a, const std::string &b,
                  size_t profondeur) {
    return std::string(profondeur, ' ') + a + " <------------> " + b + "\n";
}

// A pair of documents, the trace on or off, and what the tool writes.
struct cas_paire {
    const char *nom;
    std::string doc1;
    std::string doc2;
    bool trace;
    std::string sortie;
    int statut;
};

void verifie_paires(const std::vector<cas_paire> &cas) {
    for (const cas_paire &c : cas) {
        SCOPED_TRACE(c.nom);
        dossier_temporaire d;
        std::string p1 = d.ecrit("un.xml", c.doc1);
        std::string p2 = d.ecrit("deux.xml", c.doc2);
        std::vector<std::string> argv = {prog, p1, p2};
        if (c.trace)
            argv.push_back("v");
        EXPECT_EQ(lance(argv), (issue{c.sortie, lus(p1, p2), c.statut}));
    }
}

// A first document the reader rejects, and its message: the second path
// does not exist, and must not be opened.
struct cas_rejet {
    const char *nom;
    std::string document;
    std::string message;
};

void verifie_rejets(const std::vector<cas_rejet> &cas) {
    for (const cas_rejet &c : cas) {
        SCOPED_TRACE(c.nom);
        dossier_temporaire d;
        std::string p = d.ecrit("un.xml", c.document);
        EXPECT_EQ(lance({prog, p, d.chemin + "/absent.xml"}),
                  (issue{"", analyse(p) + c.message, 1}));
    }
}

constexpr size_t million = 1000000;

// The existing deep case compares equal trees and trees whose deepest
// leaves differ by name; these add a difference of shape at the bottom,
// a trace that stops high above a deep subtree, and errors found at the
// bottom, when the reader holds a million open elements.
TEST(Profondeur, UnMillionDeNiveaux) {
    const std::string ouvre = repete("<a>", million);
    const std::string ferme = repete("</a>", million);
    verifie_paires({
        {"un_niveau_de_plus_au_fond", ouvre + ferme, ouvre + "<a></a>" + ferme,
         false, differents, 1},
        {"trace_arretee_au_deuxieme_niveau",
         "<r><x>" + ouvre + ferme + "</x></r>",
         "<r><y>" + ouvre + ferme + "</y></r>", true,
         paire("r", "r", 0) + paire("x", "y", 1) + differents, 1},
    });
    verifie_rejets({
        {"fermante_fausse_au_fond", ouvre + "</b>", mal_forme(0, "a", "b")},
        {"texte_puis_fin_au_fond", ouvre + "texte", erreur(0, "LCHAINE")},
        {"racine_jamais_fermee", ouvre + repete("</a>", million - 1),
         erreur(0, "LB")},
        {"un_million_de_lignes", repete("<a>\n", million) + "</a>",
         erreur(million, "LB")},
    });
}

// Past 64 levels the trace's indentation is written in several pieces.
TEST(Profondeur, TraceIndenteeSurDeuxCentsNiveaux) {
    constexpr size_t n = 200;
    std::string trace;
    for (size_t k = 0; k < n; ++k)
        trace += paire("a", "a", k);
    const std::string ouvre = repete("<a>", n), ferme = repete("</a>", n);
    verifie_paires({
        {"egaux", ouvre + ferme, ouvre + "\n" + ferme, true, trace + egaux, 0},
        {"differents_au_fond", ouvre + "<b></b>" + ferme,
         ouvre + "<c></c>" + ferme, true,
         trace + paire("b", "c", n) + differents, 1},
    });
}

// Siblings are a loop, not a deeper stack; a surplus child is found only
// after every common pair, and is never shown.
TEST(Largeur, UnMillionDeFreres) {
    const std::string freres = repete("<b></b>", million);
    const std::string un = "<a>" + freres + "</a>";
    const std::string trace =
        paire("a", "a", 0) + repete(paire("b", "b", 1), million);
    verifie_paires({
        {"egaux", un, "<a>\n" + repete("<b>t</b>\n", million) + "</a>", false,
         egaux, 0},
        {"un_de_plus_a_la_fin", un, "<a>" + freres + "<b></b></a>", false,
         differents, 1},
        {"un_de_plus_a_la_fin_trace", un, "<a>" + freres + "<b></b></a>", true,
         trace + differents, 1},
        {"le_dernier_differe", un,
         "<a>" + repete("<b></b>", million - 1) + "<c></c></a>", false,
         differents, 1},
    });
}

// Tokens of any length are read whole, however far past the reader's
// initial buffer, wherever they stand.
TEST(Jetons, DeSeizeMegaoctets) {
    const size_t n = size_t{16} << 20;
    const std::string nom(n, 'n');
    std::string autre = nom;
    autre.back() = 'm';
    const std::string texte(n, 't');
    verifie_paires({
        {"nom_parmi_des_freres_trace",
         "<r><" + nom + ">x</" + nom + "><s></s></r>",
         "<r>\n<" + nom + ">\n</" + nom + ">\n<s></s></r>", true,
         paire("r", "r", 0) + paire(nom, nom, 1) + paire("s", "s", 1) + egaux,
         0},
        {"texte_avant_un_enfant", "<a>" + texte + "<b></b></a>",
         "<a><b></b></a>", false, egaux, 0},
        {"texte_apres_la_racine", "<a><b></b></a>\n" + texte, "<a><b></b></a>",
         false, egaux, 0},
    });
    verifie_rejets({
        {"noms_differents_au_dernier_octet", "<" + nom + "></" + autre + ">",
         mal_forme(0, nom, autre)},
        {"texte_apres_un_enfant", "<a><b></b>" + texte + "</a>",
         erreur(0, "LB")},
        {"texte_dans_une_balise", "<a " + texte + "></a>", erreur(0, "BO")},
    });
}

// The lexer's buffer starts at 100 bytes and doubles: a token one byte
// short of, exactly at, or one past each size must be read whole, its NUL
// included, wherever the token stands.
TEST(Jetons, AuxBordsDuTampon) {
    for (size_t taille : {99, 100, 101, 199, 200, 201, 399, 400, 401}) {
        SCOPED_TRACE(std::to_string(taille) + " bytes");
        const std::string nom(taille, 'n'), texte(taille, 't');
        EXPECT_EQ(
            lit_et_affiche("<" + nom + ">" + texte + "</" + nom + ">" + texte),
            (issue{"<" + nom + "> </" + nom + "> ", "", 0}));
    }
}

// The tool's stream buffer ends at every place of a tag, of the blanks
// after it and of the text before it: the documents read the same.
TEST(Jetons, AuFilDuTamponDeLOutil) {
    const size_t tampon = size_t{1} << 16;
    const std::string suite = "<nom>un\n deux</nom>\n <nom></nom>\n</r>\n";
    dossier_temporaire d;
    const std::string modele =
        d.ecrit("modele.xml", "<r><nom></nom><nom></nom></r>");
    for (size_t avant = tampon - suite.size() - 1; avant <= tampon + 1;
         ++avant) {
        SCOPED_TRACE(std::to_string(avant) + " bytes before the first tag");
        std::string debut = "<r>" + repete("\n", avant - 3);
        std::string p = d.ecrit("a.xml", debut + suite);
        EXPECT_EQ(lance({prog, p, modele}), (issue{egaux, lus(p, modele), 0}));
        std::string q =
            d.ecrit("b.xml", debut + remplace(suite, "</r>", "</s>"));
        EXPECT_EQ(
            lance({prog, q, modele}),
            (issue{"", analyse(q) + mal_forme(avant - 3 + 4, "r", "s"), 1}));
    }
}

// Runs the tool in a child whose address space is capped at `octets`.
issue lance_avec_memoire(const std::vector<std::string> &argv, rlim_t octets) {
    return lance(argv, [&] {
        rlimit limite = {octets, octets};
        if (setrlimit(RLIMIT_AS, &limite) != 0)
            _exit(126);
    });
}

// Whether a cap on the address space holds here: an allocation above it
// must fail in a child under the cap.  It does not under qemu-user, which
// emulates the program's memory without the cap.
bool plafond_tenu(rlim_t octets) {
    return dans_un_processus([&] {
               rlimit limite = {octets, octets};
               if (setrlimit(RLIMIT_AS, &limite) != 0)
                   _exit(2);
               void *volatile p = malloc(2 * octets);
               _exit(p == nullptr ? 0 : 3);
           }).statut == 0;
}

// Memory that runs out while a document is read ends the run with one
// message, wherever it runs out: the lexer's buffer, a name, the nodes.
// The cap, 32 MiB where pointers have 64 bits, is halved where they have
// 32, as the nodes are, so that a million of them still exceed it.
TEST(Memoire, EpuiseeEnLisant) {
#ifdef ANALYSEUR_XML_AVEC_ASAN
    GTEST_SKIP() << "AddressSanitizer needs more address space than the cap";
#endif
    constexpr rlim_t plafond = (rlim_t{32} << 20) / 8 * sizeof(void *);
    if (!plafond_tenu(plafond))
        GTEST_SKIP() << "a cap on the address space (RLIMIT_AS) does not hold "
                        "here: an allocation above it succeeds (as under "
                        "qemu-user)";
    const std::string nom(size_t{16} << 20, 'n');
    dossier_temporaire d;
    std::string petit = d.ecrit("petit.xml", "<a></a>");
    std::string grand_nom =
        d.ecrit("nom.xml", "<a><" + nom + "></" + nom + "></a>");
    std::string freres =
        d.ecrit("freres.xml", "<a>" + repete("<b></b>", million) + "</a>");
    std::string profond = d.ecrit("profond.xml", repete("<a>", million) +
                                                     repete("</a>", million));
    // The cap leaves room for a small comparison.
    EXPECT_EQ(lance_avec_memoire({prog, petit, petit}, plafond),
              (issue{egaux, lus(petit, petit), 0}));
    for (const std::string &p : {grand_nom, freres, profond}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(lance_avec_memoire({prog, p, petit}, plafond),
                  (issue{"", analyse(p) + "erreur d'allocation\n", 1}));
    }
}

// A text that the parser does not use takes no memory, however long:
// 64 MiB of it (NUL bytes, a hole of the file) where nothing stores its
// bytes, read under a cap of 96 MiB on the address space.  After the root
// it is the one token read past the document; before the root, the token
// that fails B; after a tag's name, the token that fails BO.
TEST(Memoire, TexteJamaisGarde) {
#ifdef ANALYSEUR_XML_AVEC_ASAN
    GTEST_SKIP() << "AddressSanitizer needs more address space than the cap";
#endif
    constexpr rlim_t plafond = rlim_t{96} << 20;
    if (!plafond_tenu(plafond))
        GTEST_SKIP() << "a cap on the address space (RLIMIT_AS) does not hold "
                        "here: an allocation above it succeeds (as under "
                        "qemu-user)";
    constexpr off_t texte = off_t{64} << 20;
    dossier_temporaire d;
    // `avant`, then `texte` NUL bytes, then `apres`.
    auto troue = [&](const char *nom, const std::string &avant,
                     const std::string &apres) {
        std::string p = d.ecrit(nom, avant);
        if (truncate(p.c_str(), static_cast<off_t>(avant.size()) + texte) != 0)
            ADD_FAILURE() << "truncate " << p << ": " << strerror(errno);
        int fd = open(p.c_str(), O_WRONLY | O_APPEND);
        if (fd < 0 || write(fd, apres.data(), apres.size()) !=
                          static_cast<ssize_t>(apres.size()))
            ADD_FAILURE() << "append to " << p << ": " << strerror(errno);
        close(fd);
        return p;
    };
    const std::string petit = d.ecrit("petit.xml", "<a></a>");
    const std::string apres = troue("apres.xml", "<a></a>", "<b></b>");
    const std::string avant = troue("avant.xml", "", " <a></a>");
    const std::string dans = troue("dans.xml", "<a ", "></a>");
    EXPECT_EQ(lance_avec_memoire({prog, apres, petit}, plafond),
              (issue{egaux, lus(apres, petit), 0}));
    EXPECT_EQ(lance_avec_memoire({prog, avant, petit}, plafond),
              (issue{"", analyse(avant) + erreur(0, "B"), 1}));
    EXPECT_EQ(lance_avec_memoire({prog, dans, petit}, plafond),
              (issue{"", analyse(dans) + erreur(0, "BO"), 1}));
}

// A document in a file of more than 4 GiB, the bytes after the document
// and the token that follows it a hole of the file: a build whose file
// offsets had 32 bits could not open it.
TEST(Fichiers, DePlusDeQuatreGibioctets) {
    dossier_temporaire d;
    const std::string petit = d.ecrit("petit.xml", "<a><b></b></a>");
    const std::string grand = d.ecrit("grand.xml", "<a><b>\n</b></a>\n<");
    const off_t taille = (off_t{1} << 32) + 4096;
    if (truncate(grand.c_str(), taille) != 0)
        GTEST_SKIP() << "no file of " << taille
                     << " bytes here: " << strerror(errno);
    EXPECT_EQ(lance({prog, grand, petit}),
              (issue{egaux, lus(grand, petit), 0}));
    EXPECT_EQ(lance({prog, petit, grand, "v"}),
              (issue{"a <------------> a\n b <------------> b\n" + egaux,
                     lus(petit, grand), 0}));
}

// Runs the tool with its standard output on the file `sortie`, or closed
// when `sortie` is null.
issue lance_sortie_sur(const std::vector<std::string> &argv,
                       const char *sortie) {
    return lance(argv, [&] {
        if (sortie != nullptr) {
            int fd = open(sortie, O_WRONLY);
            if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0)
                _exit(126);
            close(fd);
        } else {
            close(STDOUT_FILENO);
        }
    });
}

// A verdict or a trace that cannot be written is a failure, reported once
// after the usual progress lines, whether the write fails at the verdict or
// already in the middle of a trace longer than the output's buffer.  A run
// that fails before writing anything reports only its own error.
TEST(Sortie, EcritureImpossible) {
    const struct {
        const char *nom;
        std::string doc1;
        std::string doc2;
        bool trace;
        const char *sortie;
    } cas[] = {
        {"egaux", "<a><b></b></a>", "<a><b></b></a>", false, "/dev/full"},
        {"differents", "<a><b></b></a>", "<a><c></c></a>", false, "/dev/full"},
        {"trace_courte", "<a><b></b></a>", "<a><c></c></a>", true, "/dev/full"},
        {"trace_plus_longue_que_le_tampon",
         "<a>" + repete("<b></b>", 10000) + "</a>",
         "<a>" + repete("<b></b>", 10000) + "</a>", true, "/dev/full"},
        {"sortie_fermee", "<a></a>", "<a></a>", true, nullptr},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        dossier_temporaire d;
        std::string p1 = d.ecrit("un.xml", c.doc1);
        std::string p2 = d.ecrit("deux.xml", c.doc2);
        std::vector<std::string> argv = {prog, p1, p2};
        if (c.trace)
            argv.push_back("v");
        EXPECT_EQ(lance_sortie_sur(argv, c.sortie),
                  (issue{"", lus(p1, p2) + erreur_ecriture, 1}));
    }
    dossier_temporaire d;
    std::string p1 = d.ecrit("un.xml", "<a>");
    std::string p2 = d.ecrit("deux.xml", "<a></a>");
    EXPECT_EQ(lance_sortie_sur({prog, p1, p2, "v"}, "/dev/full"),
              (issue{"", analyse(p1) + erreur(0, "LCHAINE"), 1}));
}

} // namespace
