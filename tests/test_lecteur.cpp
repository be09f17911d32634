// SPDX-License-Identifier: MIT
// The reader: what it accepts, the tree it builds, and how it fails.
//
// Each row is a document, then either the tree the reader builds (printed
// by affiche_arbre) or the exact message it ends the process with (exit 1).
// Every row runs in its own process, so nothing else reaching standard
// output or standard error goes unseen.
#include "analyseur_xml.h"
#include "outils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using texte::erreur;
using texte::mal_forme;

struct cas_lecture {
    const char *nom;
    std::string document;
    std::string arbre;  // expected standard output when read
    std::string erreur; // expected standard error; empty when read
};

const std::string nom98(98, 'n'), nom99(99, 'n'), nom1000(1000, 'n');

// clang-format off
const cas_lecture lectures[] = {
    // What is accepted, and the tree.
    {"vide", "<a></a>", "<a> </a> ", ""},
    {"texte_ignore", "<a>some text</a>", "<a> </a> ", ""},
    {"enfants_dans_l_ordre", "<a><b></b><c></c></a>",
     "<a> <b> </b> <c> </c> </a> ", ""},
    {"texte_avant_le_premier_enfant", "<a>x y\tz<b>t</b></a>",
     "<a> <b> </b> </a> ", ""},
    {"blancs_entre_jetons", " \n\t<a >\n <b\t>\n</b >\n</a\n>\n",
     "<a> <b> </b> </a> ", ""},
    {"blanc_apres_chevron_dans_le_nom", "< a></ a>", "< a> </ a> ", ""},
    {"nom_d_un_blanc", "< ></ >", "< > </ > ", ""},
    {"nom_saut_de_ligne", "<\n></\n>", "<\n> </\n> ", ""},
    {"barre_dans_le_nom", "<a/></a/>", "<a/> </a/> ", ""},
    {"caracteres_ordinaires", "<a>1/2 & more \"q\" 'r' &amp;</a>",
     "<a> </a> ", ""},
    {"octets_hauts", "<\xff\x80\xc3\xa9>\xfe\xfd</\xff\x80\xc3\xa9>",
     "<\xff\x80\xc3\xa9> </\xff\x80\xc3\xa9> ", ""},
    {"nul_termine_le_nom", "<a\0b></a\0c>"s, "<a> </a> ", ""},
    {"crlf_avant_le_premier_enfant", "<a>\r\n<b>\r\n</b></a>\r\n",
     "<a> <b> </b> </a> ", ""},
    {"rien_apres_la_racine", "<a></a><b></b>", "<a> </a> ", ""},
    {"dechets_apres_la_racine", "<a></a> junk << > </", "<a> </a> ", ""},
    {"nom_de_98_octets", "<" + nom98 + ">" + nom98 + "</" + nom98 + ">",
     "<" + nom98 + "> </" + nom98 + "> ", ""},
    {"nom_de_99_octets", "<" + nom99 + ">" + nom99 + "</" + nom99 + ">",
     "<" + nom99 + "> </" + nom99 + "> ", ""},
    {"nom_de_1000_octets", "<" + nom1000 + "></" + nom1000 + ">",
     "<" + nom1000 + "> </" + nom1000 + "> ", ""},

    // Where the document starts wrong.
    {"fichier_vide", "", "", erreur(0, "B")},
    {"que_des_blancs", " \n\t\n \n", "", erreur(3, "B")},
    {"texte_avant_la_racine", "hello <a></a>", "", erreur(0, "B")},
    {"commence_par_fermante", "</a>", "", erreur(0, "B")},
    {"commence_par_chevron", ">", "", erreur(0, "B")},
    {"lignes_avant_le_texte", "\n\n\nhello", "", erreur(3, "B")},

    // Opening and closing tags.
    {"attribut", "<a b=1></a>", "", erreur(0, "BO")},
    {"declaration", "<?xml version=1.0?><a></a>", "", erreur(0, "BO")},
    {"balise_sans_nom", "<>", "", erreur(0, "BO")},
    {"chevron_puis_fin", "<a>\n<", "", erreur(1, "BO")},
    {"chevron_ouvrant_double", "<<a>", "", erreur(0, "BO")},
    {"fermante_sans_nom", "<a></>", "", erreur(0, "BF")},
    {"fermante_inachevee", "<a></a", "", erreur(0, "BF")},
    {"fermante_avec_attribut", "<a></a b>", "", erreur(0, "BF")},

    // Content.
    {"ouvrante_puis_fin", "<a>", "", erreur(0, "LCHAINE")},
    {"texte_puis_fin", "<a>text", "", erreur(0, "LCHAINE")},
    {"chevron_dans_le_contenu", "<a>>", "", erreur(0, "LCHAINE")},
    {"texte_et_lignes_puis_fin", "<a>un\n deux \n\ntrois\n", "", erreur(4, "LCHAINE")},
    {"chevron_apres_des_lignes_de_texte", "<a>un\ndeux\t>", "", erreur(1, "LCHAINE")},
    {"lignes_du_texte_d_un_enfant", "<a>x\ny\n<b>\nz\n>", "", erreur(4, "LCHAINE")},
    {"retours_chariot_dans_le_texte", "<a>\r\r\n\r \n>", "", erreur(2, "LCHAINE")},
    {"lignes_du_texte_avant_la_fermante", "<a>\nun\n\ndeux\n</b>", "",
     mal_forme(4, "a", "b")},
    {"texte_apres_un_enfant", "<a><b></b>x</a>", "", erreur(0, "LB")},
    {"texte_entre_enfants", "<a><b></b>x<c></c></a>", "", erreur(0, "LB")},
    {"enfant_puis_fin", "<a><b></b>", "", erreur(0, "LB")},
    {"chevron_apres_un_enfant", "<a><b></b>></a>", "", erreur(0, "LB")},
    {"crlf_apres_un_enfant", "<a>\r\n<b>\r\n</b>\r\n</a>\r\n", "",
     erreur(2, "LB")},

    // Names that do not match; the line is counted after the look-ahead.
    {"noms_differents", "<a></b>", "", mal_forme(0, "a", "b")},
    {"casse_differente", "<a></A>", "", mal_forme(0, "a", "A")},
    {"blanc_en_tete_du_nom", "< a></a>", "", mal_forme(0, " a", "a")},
    {"element_vide_a_la_xml", "<a/></a>", "", mal_forme(0, "a/", "a")},
    {"retour_chariot_dans_le_nom", "<a\r\n></a>", "",
     mal_forme(1, "a\r", "a")},
    {"saut_de_ligne_en_tete_non_compte", "<\n></a>", "",
     mal_forme(0, "\n", "a")},
    {"lignes_apres_la_fermante", "<a>\n\n</b>\n\n<", "",
     mal_forme(4, "a", "b")},
    {"enfant_mal_ferme", "<a>\n<b>\n</c>\n</a>", "", mal_forme(3, "b", "c")},
    {"nom_long_mal_ferme", "<" + nom1000 + "></" + nom99 + ">", "",
     mal_forme(0, nom1000, nom99)},
};
// clang-format on

void PrintTo(const cas_lecture &c, std::ostream *os) {
    *os << c.nom;
}

class Lecture : public testing::TestWithParam<cas_lecture> {};

TEST_P(Lecture, ArbreOuMessageExact) {
    const cas_lecture &c = GetParam();
    verifie_lecture(c.document,
                    issue{c.arbre, c.erreur, c.erreur.empty() ? 0 : 1});
}

INSTANTIATE_TEST_SUITE_P(Documents, Lecture, testing::ValuesIn(lectures),
                         [](const auto &info) { return info.param.nom; });

// Each document starts afresh: the previous one's line count and its
// unfinished '<' carry nothing over.
TEST(Lecteur, ChaqueDocumentRepartDeZero) {
    issue i = dans_un_processus([] {
        const std::string premier = "<a>\n\n</a><";
        const std::string second = " \n<b></c>";
        for (const std::string &d : {premier, second}) {
            noeud *racine = lit(d);
            affiche_arbre(racine);
            libere_arbre(racine);
        }
    });
    EXPECT_EQ(i, (issue{"<a> </a> ", mal_forme(1, "b", "c"), 1}));
}

// The reader stops after the root's closing tag and one more token.
TEST(Lecteur, NeLitRienApresLaRacineEtSonJetonSuivant) {
    issue i = dans_un_processus([] {
        FILE *f = tmpfile();
        fputs("<a></a>  suite reste", f);
        rewind(f);
        yyin = f;
        noeud *racine = analyseur_xml();
        char reste[32] = {};
        if (fgets(reste, sizeof reste, f) != nullptr)
            fputs(reste, stdout);
        fclose(f);
        libere_arbre(racine);
    });
    EXPECT_EQ(i, (issue{" reste", "", 0}));
}

// Text of many stream buffers: every newline in it is counted, wherever
// the buffer ends, and the tags after it are read as usual.
TEST(Lecteur, TexteSurPlusieursTampons) {
    const std::string texte = repete("mot\tmot \r\n", 100000);
    for (size_t tampon : {size_t{0}, size_t{7}, size_t{4096}}) {
        SCOPED_TRACE("stream buffer of " + std::to_string(tampon) + " bytes");
        EXPECT_EQ(
            lit_et_affiche("<a>" + texte + "<b>" + texte + "</b></a>", tampon),
            (issue{"<a> <b> </b> </a> ", "", 0}));
        EXPECT_EQ(lit_et_affiche("<a>" + texte + "</b>", tampon),
                  (issue{"", mal_forme(100000, "a", "b"), 1}));
        EXPECT_EQ(lit_et_affiche("<a><b></b>" + texte, tampon),
                  (issue{"", erreur(0, "LB"), 1}));
    }
}

// A stream that holds `octets`, but whose read fails with an input/output
// error once `avant` bytes have been served.
struct flux_fautif {
    std::string octets;
    size_t avant;
    size_t servis = 0;
};

ssize_t lit_flux_fautif(void *cookie, char *tampon, size_t taille) {
    auto *f = static_cast<flux_fautif *>(cookie);
    size_t n = std::min(taille, f->avant - f->servis);
    if (n == 0) {
        errno = EIO;
        return -1;
    }
    memcpy(tampon, f->octets.data() + f->servis, n);
    f->servis += n;
    return static_cast<ssize_t>(n);
}

issue lit_jusqu_a_l_echec(const std::string &document, size_t avant,
                          size_t tampon) {
    return dans_un_processus([&] {
        flux_fautif cookie{document, avant};
        FILE *f = fopencookie(&cookie, "r",
                              {lit_flux_fautif, nullptr, nullptr, nullptr});
        std::vector<char> zone(tampon);
        if (tampon != 0)
            setvbuf(f, zone.data(), _IOFBF, tampon);
        yyin = f;
        noeud *racine = analyseur_xml();
        affiche_arbre(racine);
    });
}

// A read that fails is never the end of the input: wherever it fails, in
// text, in a name, in blanks or at the token after the root, the reader
// stops with the system's reason, unless it has found an error before.
TEST(Lecteur, LectureQuiEchoueEnCoursDeDocument) {
    const std::string echec = "erreur de lecture : Input/output error\n";
    const std::string valide = "<r>un deux\n trois<a>x</a>\n  <bb></bb>\n</r>";
    const std::string fautif = "<r>un\n>";
    for (size_t tampon : {size_t{0}, size_t{1}, size_t{3}, size_t{16}}) {
        for (size_t n = 0; n <= valide.size(); ++n) {
            SCOPED_TRACE("fails after " + std::to_string(n) +
                         " bytes, buffer " + std::to_string(tampon));
            EXPECT_EQ(lit_jusqu_a_l_echec(valide, n, tampon),
                      (issue{"", echec, 1}));
        }
        for (size_t n = 0; n <= fautif.size(); ++n) {
            SCOPED_TRACE("fails after " + std::to_string(n) +
                         " bytes, buffer " + std::to_string(tampon));
            EXPECT_EQ(
                lit_jusqu_a_l_echec(fautif, n, tampon),
                (issue{"", n < fautif.size() ? echec : erreur(1, "LCHAINE"),
                       1}));
        }
    }
}

} // namespace
