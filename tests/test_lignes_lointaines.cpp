// SPDX-License-Identifier: MIT
// Line numbers past 2^31, where a 32-bit count would go negative: the
// program under test is built to count its lines from 2,199,999,990, so
// that the tenth newline of a document is line 2,200,000,000.  Each case
// puts those ten newlines where another part of the reader counts them:
// the blanks between tokens, an element's text (in blocks of sixteen where
// the build has them, and byte by byte), and both together; the two
// messages that name a line print it whole.
#include "outils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace texte;

const std::string prog = COMPARE_ARBRES_XML;
constexpr long long ligne = 2200000000LL;

TEST(LignesLointaines, MessagesAuDelaDeDeuxMilliards) {
    const std::string dix = repete("\n", 10);
    const std::string texte_long = repete("du texte\n", 10) + repete("t", 40);
    const struct {
        const char *nom;
        std::string document;
        std::string message;
    } cas[] = {
        {"blancs_avant_la_racine", dix + "x", erreur(ligne, "B")},
        {"blancs_apres_des_fermantes",
         "<a><b></b>\n \t\n<c></c>" + repete(" \n", 8) + "</b>",
         mal_forme(ligne, "a", "b")},
        {"texte_court", "<a>" + dix + "</b>", mal_forme(ligne, "a", "b")},
        {"texte_en_blocs", "<a>" + texte_long + "</b>",
         mal_forme(ligne, "a", "b")},
        {"blancs_dans_une_balise",
         "<a>" + repete("\n", 5) + "<b" + repete("\n", 5) + "c></b></a>",
         erreur(ligne, "BO")},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        dossier_temporaire d;
        std::string p = d.ecrit("un.xml", c.document);
        EXPECT_EQ(lance({prog, p, d.chemin + "/absent.xml"}),
                  (issue{"", analyse(p) + c.message, 1}));
    }
}

} // namespace
