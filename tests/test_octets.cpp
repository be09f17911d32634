// SPDX-License-Identifier: MIT
// Byte values that only look meaningful, and documents cut short.
//
// Only space, tab, newline, '<', '>' and a '/' right after '<' mean
// anything to the reader; NUL, carriage return, the other control bytes and
// every byte from 0x80 up are ordinary, a NUL ending the name that holds it.
// A document cut anywhere before the end of its root is a syntax error
// naming the right rule and line, never a verdict.
#include "analyseur_xml.h"
#include "outils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace texte;

using namespace std::string_literals;

const std::string prog = programme_teste;

// The bytes from `premier` to `dernier` that are not blanks nor angle
// brackets, in order.
std::string ordinaires(int premier, int dernier) {
    std::string s;
    for (int c = premier; c <= dernier; ++c)
        if (c != ' ' && c != '\t' && c != '\n' && c != '<' && c != '>')
            s += static_cast<char>(c);
    return s;
}

const std::string hauts = ordinaires(0x80, 0xff);
const std::string tous = ordinaires(0x01, 0xff);

struct cas_lecture {
    const char *nom;
    std::string document;
    std::string arbre;  // what affiche_arbre prints, when read
    std::string erreur; // the message, when rejected
};

// clang-format off
const cas_lecture lectures[] = {
    // NUL: a name stops at it, a text token does not.
    {"nul_en_tete_des_noms", "<\0a></\0b>"s, "<> </> ", ""},
    {"fermante_videe_par_nul", "<a></\0a>"s, "", mal_forme(0, "a", "")},
    {"nul_seul_en_texte", "<a>\0</a>"s, "<a> </a> ", ""},
    {"nuls_dans_le_texte", "<a>x\0y \0<b>\0</b></a>"s, "<a> <b> </b> </a> ", ""},
    {"nul_apres_un_enfant", "<a><b></b>\0</a>"s, "", erreur(0, "LB")},
    {"nuls_et_lignes_dans_le_texte", "<a>\0\n\0x\n\0>"s, "", erreur(2, "LCHAINE")},

    // Carriage return and the control bytes a C library calls spaces are
    // text, not blanks.
    {"retour_chariot_pour_nom", "<\r></\r>", "<\r> </\r> ", ""},
    {"retour_chariot_en_fin_de_fermante", "<a></a\r>", "", mal_forme(0, "a", "a\r")},
    {"tabulation_verticale_apres_un_enfant", "<a><b></b>\v</a>", "", erreur(0, "LB")},
    {"saut_de_page_dans_le_nom", "<a\f></a>", "", mal_forme(0, "a\f", "a")},
    {"saut_de_page_avant_la_racine", "\f<a></a>", "", erreur(0, "B")},

    // Bytes from 0x80 up, one by one: no decoding, no blank among them.
    {"tous_les_octets_hauts_en_nom", "<" + hauts + ">" + hauts + "</" + hauts + ">",
     "<" + hauts + "> </" + hauts + "> ", ""},
    {"tous_les_octets_ordinaires_en_texte", "<a>" + tous + "<b></b></a>",
     "<a> <b> </b> </a> ", ""},
    {"espace_insecable_apres_un_enfant", "<a><b></b>\xc2\xa0</a>", "", erreur(0, "LB")},
    {"nel_apres_un_enfant", "<a><b></b>\x85</a>", "", erreur(0, "LB")},
    {"octets_hauts_voisins", "<\x80></\x81>", "", mal_forme(0, "\x80", "\x81")},
    {"octets_hauts_et_lignes_dans_le_texte", "<a>\xc3\xa9\n\xff\xfe \n\x85</b>", "",
     mal_forme(2, "a", "b")},
};
// clang-format on

void PrintTo(const cas_lecture &c, std::ostream *os) {
    *os << c.nom;
}

class Octets : public testing::TestWithParam<cas_lecture> {};

TEST_P(Octets, ArbreOuMessageExact) {
    const cas_lecture &c = GetParam();
    verifie_lecture(c.document,
                    issue{c.arbre, c.erreur, c.erreur.empty() ? 0 : 1});
}

INSTANTIATE_TEST_SUITE_P(Documents, Octets, testing::ValuesIn(lectures),
                         [](const auto &info) { return info.param.nom; });

// Names compare byte for byte up to their first NUL, and the trace shows
// them raw.
TEST(Octets, VerdictsSurLesNoms) {
    const struct {
        const char *nom;
        std::string doc1;
        std::string doc2;
        std::string sortie; // with the trace on
        int statut;
    } cas[] = {
        {"differents_apres_un_nul", "<a\0x><b\0y></b\0z></a\0w>"s,
         "<a\0p><b></b\0q></a>"s,
         "a <------------> a\n b <------------> b\n" + egaux, 0},
        {"vides_par_un_nul", "<\0x></\0x>"s, "<\0y></\0y>"s,
         " <------------> \n" + egaux, 0},
        {"un_octet_haut_differe", "<r><\xc3\xa9></\xc3\xa9></r>",
         "<r><\xc3\xa8></\xc3\xa8></r>",
         "r <------------> r\n \xc3\xa9 <------------> \xc3\xa8\n" + differents,
         1},
        {"retour_chariot_en_fin_de_nom", "<a\r\n></a\r\n>", "<a></a>",
         "a\r <------------> a\n" + differents, 1},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        dossier_temporaire d;
        std::string p1 = d.ecrit("un.xml", c.doc1);
        std::string p2 = d.ecrit("deux.xml", c.doc2);
        EXPECT_EQ(lance({prog, p1, p2, "v"}),
                  (issue{c.sortie, lus(p1, p2), c.statut}));
    }
}

// Every prefix of this document, as the first of two: the rule and the
// line of the error, worked out token by token.  Its last two prefixes
// hold the whole root, the newline after it being outside.
const std::string document = "<r>t u\n<a>x<d></d></a>\n<b\n></b>\n</r>\n";

const struct {
    size_t longueur;
    long ligne;
    const char *regle;
} prefixes[] = {
    {0, 0, "B"},        // nothing
    {1, 0, "BO"},       // "<"
    {2, 0, "BO"},       // "<r": no '>'
    {3, 0, "LCHAINE"},  // "<r>"
    {4, 0, "LCHAINE"},  // "<r>t"
    {5, 0, "LCHAINE"},  // "<r>t "
    {6, 0, "LCHAINE"},  // "<r>t u"
    {7, 1, "LCHAINE"},  // "<r>t u\n": the newline is counted
    {8, 1, "BO"},       // "<"
    {9, 1, "BO"},       // "<a"
    {10, 1, "LCHAINE"}, // "<a>"
    {11, 1, "LCHAINE"}, // "<a>x"
    {12, 1, "BO"},      // "<a>x<"
    {13, 1, "BO"},      // "<d"
    {14, 1, "LCHAINE"}, // "<d>"
    {15, 1, "BO"},      // "<d><": a '<' whose '/' is cut off opens
    {16, 1, "BF"},      // "<d></"
    {17, 1, "BF"},      // "</d"
    {18, 1, "LB"},      // "</d>": d is closed, a is not
    {19, 1, "BO"},      // "</d><"
    {20, 1, "BF"},      // "</d></"
    {21, 1, "BF"},      // "</a"
    {22, 1, "LB"},      // "</a>"
    {23, 2, "LB"},      // "</a>\n"
    {24, 2, "BO"},      // "\n<"
    {25, 2, "BO"},      // "<b"
    {26, 3, "BO"},      // "<b\n": the newline in the tag is counted
    {27, 3, "LCHAINE"}, // "<b\n>"
    {28, 3, "BO"},      // "<b\n><"
    {29, 3, "BF"},      // "<b\n></"
    {30, 3, "BF"},      // "</b"
    {31, 3, "LB"},      // "</b>"
    {32, 4, "LB"},      // "</b>\n"
    {33, 4, "BO"},      // "\n<"
    {34, 4, "BF"},      // "\n</"
    {35, 4, "BF"},      // "</r"
};

TEST(Troncature, ChaquePrefixeEstUneErreurDeSyntaxe) {
    ASSERT_EQ(std::size(prefixes) + 2, document.size() + 1);
    dossier_temporaire d;
    std::string entier = d.ecrit("entier.xml", document);
    for (const auto &p : prefixes) {
        SCOPED_TRACE("prefix of " + std::to_string(p.longueur) + " bytes");
        std::string coupe =
            d.ecrit("coupe.xml", document.substr(0, p.longueur));
        EXPECT_EQ(lance({prog, coupe, entier}),
                  (issue{"", analyse(coupe) + erreur(p.ligne, p.regle), 1}));
    }
    for (size_t n : {document.size() - 1, document.size()}) {
        SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
        std::string coupe = d.ecrit("coupe.xml", document.substr(0, n));
        EXPECT_EQ(lance({prog, coupe, entier}),
                  (issue{egaux, lus(coupe, entier), 0}));
    }
}

} // namespace
