// SPDX-License-Identifier: MIT
// The tool as a user runs it: whole standard output, whole standard error
// and exit status, for each pair of documents or command line.
#include "outils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// In the arguments and the expected texts, {prog} stands for the program's
// path, {1} and {2} for the two documents' paths, {dossier} for a
// directory, {absent} for a path that does not exist.
struct cas_outil {
    // Becomes the googletest parameter name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char *nom;
    std::string doc1;
    std::string doc2;
    // Whole command line, program name included. An empty string is a real argument: in
    // trace_egaux it follows the two documents and turns the trace on.
    std::vector<std::string> argv;
    std::string sortie;
    std::string erreur;
    int statut;
};

// Standard error of a run that read both documents. The verdict goes to standard output, so the
// constants differents and egaux belong in sortie, not here.
const std::string lus = "analyse du fichier : {1}\nanalyse du fichier : {2}\n"
                        "comparaison des arbres\n";
const std::string usage = "usage: {prog} fichier_xml fichier_xml [v]\n";
using texte::differents;
using texte::egaux;

// clang-format off
const cas_outil cas_outils[] = {
    // The command line.
    {"sans_argument", "", "", {"{prog}"}, "", usage, 1},
    {"un_argument", "", "", {"{prog}", "{1}"}, "", usage, 1},
    {"quatre_arguments", "", "", {"{prog}", "{1}", "{2}", "v", "w"}, "", usage, 1},
    {"cinq_arguments", "", "", {"{prog}", "a", "b", "c", "d", "e"}, "", usage, 1},

    // Verdicts.
    {"egaux", "<a><b></b></a>", "<a><b></b></a>", {"{prog}", "{1}", "{2}"},
     egaux, lus, 0},
    {"differents", "<a><b></b></a>", "<a><c></c></a>",
     {"{prog}", "{1}", "{2}"}, differents, lus, 1},
    {"meme_chemin_deux_fois", "<a><b></b></a>", "",
     {"{prog}", "{1}", "{1}"}, egaux,
     "analyse du fichier : {1}\nanalyse du fichier : {1}\n"
     "comparaison des arbres\n", 0},
    {"texte_et_blancs_ignores", "<a>un<b>deux</b>\n<c></c></a>",
     "\n\t<a  >\n  autre texte\n  <b>\n</b>\n  <c >x</c\n></a> fin",
     {"{prog}", "{1}", "{2}"}, egaux, lus, 0},
    {"blanc_apres_chevron_compte", "<a></a>", "< a></ a>",
     {"{prog}", "{1}", "{2}"}, differents, lus, 1},
    {"un_enfant_de_plus", "<a><b></b></a>", "<a><b></b><b></b></a>",
     {"{prog}", "{1}", "{2}"}, differents, lus, 1},
    {"casse", "<a><b></b></a>", "<a><B></B></a>", {"{prog}", "{1}", "{2}"},
     differents, lus, 1},

    // The verbose trace: any third argument turns it on.
    {"trace_racines_differentes", "<a></a>", "<b></b>",
     {"{prog}", "{1}", "{2}", "v"}, "a <------------> b\n" + differents, lus, 1},
    {"trace_avec_x", "<a><b><c></c></b><d></d></a>",
     "<a><b><c></c></b><e></e></a>", {"{prog}", "{1}", "{2}", "x"},
     "a <------------> a\n b <------------> b\n  c <------------> c\n"
     " d <------------> e\n" + differents, lus, 1},
    {"trace_egaux", "<a><b></b></a>", "<a><b></b></a>",
     {"{prog}", "{1}", "{2}", ""},
     "a <------------> a\n b <------------> b\n" + egaux, lus, 0},

    // Errors.
    {"premier_absent", "", "", {"{prog}", "{absent}", "{2}"}, "",
     "impossible d'ouvrir le fichier {absent}\n", 1},
    {"second_absent", "<a></a>", "", {"{prog}", "{1}", "{absent}"}, "",
     "analyse du fichier : {1}\nimpossible d'ouvrir le fichier {absent}\n", 1},
    {"erreur_puis_second_absent", "<a>", "", {"{prog}", "{1}", "{absent}"},
     "", "analyse du fichier : {1}\nLigne 0 : erreur : LCHAINE\n", 1},
    {"erreur_dans_le_second", "<a></a>", "\n<a>\n</b>",
     {"{prog}", "{1}", "{2}", "v"}, "",
     "analyse du fichier : {1}\nanalyse du fichier : {2}\n"
     "Ligne 2 : arbre mal forme: balise ouvrante : \"a\" "
     "balise fermante : \"b\"\n", 1},
    {"premier_est_un_dossier", "", "", {"{prog}", "{dossier}", "{2}"}, "",
     "analyse du fichier : {dossier}\nerreur de lecture : Is a directory\n", 1},
    {"second_est_un_dossier", "<a></a>", "", {"{prog}", "{1}", "{dossier}"},
     "", "analyse du fichier : {1}\nanalyse du fichier : {dossier}\n"
     "erreur de lecture : Is a directory\n", 1},
    // The second document starts afresh after an unfinished '<'.
    {"etat_remis_a_zero", "<a>\n</a><", " \n<a></a>", {"{prog}", "{1}", "{2}"},
     egaux, lus, 0},
};
// clang-format on

std::string developpe(const std::string &s, const dossier_temporaire &d,
                      const std::string &p1, const std::string &p2) {
    // The replacements run one after another on the same text, so a path put in by one of them
    // must not hold a placeholder that a later one looks for.
    std::string r = remplace(s, "{prog}", COMPARE_ARBRES_XML);
    r = remplace(r, "{1}", p1);
    r = remplace(r, "{2}", p2);
    r = remplace(r, "{dossier}", d.chemin);
    // The name is free because SortiesEtStatutExacts creates just un.xml and deux.xml in this
    // directory.
    return remplace(r, "{absent}", d.chemin + "/absent.xml");
}

// googletest finds this function by argument-dependent lookup and prints the case name in place of
// the raw bytes of the struct.
void PrintTo(const cas_outil &c, std::ostream *os) {
    *os << c.nom;
}

class Outil : public testing::TestWithParam<cas_outil> {};

// Both files are written before argv is expanded, since their paths are what {1} and {2} become. A
// case that leaves its documents empty still gets two files, of zero bytes.
TEST_P(Outil, SortiesEtStatutExacts) {
    const cas_outil &c = GetParam();
    dossier_temporaire d;
    std::string p1 = d.ecrit("un.xml", c.doc1);
    std::string p2 = d.ecrit("deux.xml", c.doc2);
    std::vector<std::string> argv;
    for (const std::string &a : c.argv)
        argv.push_back(developpe(a, d, p1, p2));
    // The expected texts go through the same expansion as the arguments, so the paths in the
    // messages match those given to the program. One comparison covers output, errors and status
    // together.
    EXPECT_EQ(lance(argv), (issue{developpe(c.sortie, d, p1, p2),
                                  developpe(c.erreur, d, p1, p2), c.statut}));
}

INSTANTIATE_TEST_SUITE_P(Lignes, Outil, testing::ValuesIn(cas_outils),
                         [](const auto &info) { return info.param.nom; });

// A million levels: read, compared and released with the default stack.
TEST(OutilLimites, UnMillionDeNiveaux) {
    constexpr size_t n = 1000000;
    dossier_temporaire d;
    // The tags take 3 and 4 bytes, so each document holds at least 7,000,000 bytes at a depth of
    // 1,000,000.
    std::string ouvre = repete("<a>", n), ferme = repete("</a>", n);
    std::string p1 = d.ecrit("un.xml", ouvre + ferme);
    // The added newline is text inside the deepest element, so the trees of p1 and p2 stay equal.
    std::string p2 = d.ecrit("deux.xml", ouvre + "\n" + ferme);
    // These two differ just in the child of the deepest element, so the comparison has to go down
    // through all n levels before it can tell them apart.
    std::string p3 = d.ecrit("trois.xml", ouvre + "<b></b>" + ferme);
    std::string p4 = d.ecrit("quatre.xml", ouvre + "<c></c>" + ferme);
    std::string prog = COMPARE_ARBRES_XML;
    std::string lus12 = "analyse du fichier : " + p1 +
                        "\nanalyse du fichier : " + p2 +
                        "\ncomparaison des arbres\n";
    EXPECT_EQ(lance({prog, p1, p2}), (issue{egaux, lus12, 0}));
    std::string lus34 = "analyse du fichier : " + p3 +
                        "\nanalyse du fichier : " + p4 +
                        "\ncomparaison des arbres\n";
    EXPECT_EQ(lance({prog, p3, p4}), (issue{differents, lus34, 1}));
}

// Names far longer than the lexer's initial buffer compare whole.
TEST(OutilLimites, NomsDePlusieursMegaoctets) {
    dossier_temporaire d;
    std::string nom(5 << 20, 'n');
    std::string autre = nom;
    // Changing the last of the 5,242,880 bytes means that a comparison of any shorter prefix would
    // find the two names equal.
    autre.back() = 'm';
    // The text x stands in the first document alone and must not count in the verdict.
    std::string p1 = d.ecrit("un.xml", "<" + nom + ">x</" + nom + ">");
    std::string p2 = d.ecrit("deux.xml", "<" + nom + "></" + nom + ">");
    std::string p3 = d.ecrit("trois.xml", "<" + autre + "></" + autre + ">");
    std::string prog = COMPARE_ARBRES_XML;
    // Hides the constant lus of this namespace, whose placeholders nothing would expand here: this
    // test calls lance directly, without developpe.
    auto lus = [](const std::string &a, const std::string &b) {
        return "analyse du fichier : " + a + "\nanalyse du fichier : " + b +
               "\ncomparaison des arbres\n";
    };
    EXPECT_EQ(lance({prog, p1, p2}), (issue{egaux, lus(p1, p2), 0}));
    EXPECT_EQ(lance({prog, p1, p3}), (issue{differents, lus(p1, p3), 1}));
}

} // namespace
