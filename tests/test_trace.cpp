// SPDX-License-Identifier: MIT
// The reader built with its trace on: the token and rule lines it prints,
// and where they stand in the tool's output.
#include "analyseur_xml.h"
#include "outils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Joins lines, each followed by a newline.
std::string lignes(std::initializer_list<const char *> l) {
    std::string s;
    for (const char *x : l)
        s += std::string(x) + "\n";
    return s;
}

// The lines an element with no text and no children prints once its
// opening '<' is the look-ahead, up to its own closing tag's look-ahead.
TEST(Trace, EstAllumee) {
    EXPECT_NE(DEBUG, 0);
}

TEST(Trace, ElementVide) {
    EXPECT_EQ(lit_et_affiche("<a></a>"),
              (issue{lignes({"DEBUT_BO", "<B>", "<BO>", "CHAINE",
                             "CHEVRON_FERMANT", "DEBUT_BF", "</BO>", "CHAINE",
                             "CHEVRON_FERMANT", "</B>"}) +
                         "<a> </a> ",
                     "", 0}));
}

TEST(Trace, TexteEtEnfant) {
    EXPECT_EQ(lit_et_affiche("<a>t<b></b></a>"),
              (issue{lignes({"DEBUT_BO",
                             "<B>",
                             "<BO>",
                             "CHAINE",
                             "CHEVRON_FERMANT",
                             "CHAINE",
                             "</BO>",
                             "DEBUT_BO",
                             "<B>",
                             "<BO>",
                             "CHAINE",
                             "CHEVRON_FERMANT",
                             "DEBUT_BF",
                             "</BO>",
                             "CHAINE",
                             "CHEVRON_FERMANT",
                             "DEBUT_BF",
                             "</B>",
                             "CHAINE",
                             "CHEVRON_FERMANT",
                             "</B>"}) +
                         "<a> <b> </b> </a> ",
                     "", 0}));
}

// What was printed before the error stays on standard output.
TEST(Trace, ErreurEnCoursDeRoute) {
    EXPECT_EQ(
        lit_et_affiche("<a>\n<b></b>x"),
        (issue{lignes({"DEBUT_BO", "<B>", "<BO>", "CHAINE", "CHEVRON_FERMANT",
                       "DEBUT_BO", "</BO>", "<B>", "<BO>", "CHAINE",
                       "CHEVRON_FERMANT", "DEBUT_BF", "</BO>", "CHAINE",
                       "CHEVRON_FERMANT", "CHAINE", "</B>"}),
               "Ligne 1 : erreur : LB\n", 1}));
    EXPECT_EQ(
        lit_et_affiche("<a></b>"),
        (issue{lignes({"DEBUT_BO", "<B>", "<BO>", "CHAINE", "CHEVRON_FERMANT",
                       "DEBUT_BF", "</BO>", "CHAINE", "CHEVRON_FERMANT"}),
               "Ligne 0 : arbre mal forme: balise ouvrante : \"a\" "
               "balise fermante : \"b\"\n",
               1}));
    EXPECT_EQ(lit_et_affiche("texte"),
              (issue{lignes({"CHAINE", "<B>"}), "Ligne 0 : erreur : B\n", 1}));
}

// The text of an element is read word by word, a token each, even through
// a stream buffer of one byte.
TEST(Trace, UnJetonParMot) {
    const issue attendue{
        lignes({"DEBUT_BO", "<B>", "<BO>", "CHAINE", "CHEVRON_FERMANT",
                "CHAINE", "</BO>", "CHAINE", "CHAINE", "CHEVRON_FERMANT"}),
        "Ligne 2 : erreur : LCHAINE\n", 1};
    EXPECT_EQ(lit_et_affiche("<a>un deux\n\ttrois\n>"), attendue);
    EXPECT_EQ(lit_et_affiche("<a>un deux\n\ttrois\n>", 1), attendue);
}

// The tool: both documents' reader traces, then the comparison, then the
// verdict.
TEST(Trace, OutilDeuxDocumentsEtComparaison) {
    dossier_temporaire d;
    std::string p1 = d.ecrit("un.xml", "<a></a>");
    std::string p2 = d.ecrit("deux.xml", "<a>x</a>");
    std::string lecture1 =
        lignes({"DEBUT_BO", "<B>", "<BO>", "CHAINE", "CHEVRON_FERMANT",
                "DEBUT_BF", "</BO>", "CHAINE", "CHEVRON_FERMANT", "</B>"});
    std::string lecture2 = lignes(
        {"DEBUT_BO", "<B>", "<BO>", "CHAINE", "CHEVRON_FERMANT", "CHAINE",
         "</BO>", "DEBUT_BF", "CHAINE", "CHEVRON_FERMANT", "</B>"});
    EXPECT_EQ(lance({COMPARE_ARBRES_XML, p1, p2, "v"}),
              (issue{lecture1 + lecture2 + "a <------------> a\narbres egaux\n",
                     "analyse du fichier : " + p1 + "\nanalyse du fichier : " +
                         p2 + "\ncomparaison des arbres\n",
                     0}));
}

} // namespace
