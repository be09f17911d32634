// SPDX-License-Identifier: MIT
// Token names, for whoever traces the reader.
#include "analyseur_xml.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// Calls nom_token with the four named tokens and six other values, and checks both output buffers
// after each call, so that a wrong name and an unwanted write both show.
TEST(NomToken, NommeLesQuatreJetonsEtRienDAutre) {
    const struct {
        int token;
        const char *valeur; // null: left as it was
    } cas[] = {
        {CHEVRON_FERMANT, "CHEVRON_FERMANT"},
        {DEBUT_BF, "DEBUT_BF"},
        {DEBUT_BO, "DEBUT_BO"},
        {CHAINE, "CHAINE"},
        {0, nullptr},
        {FIN, nullptr},
        {6, nullptr},
        {-1, nullptr},
        {INT_MIN, nullptr},
        {INT_MAX, nullptr},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.token);
        char nom[8];
        char valeur[16];
        memset(nom, 'x', sizeof nom);
        strcpy(valeur, "intact");
        nom_token(c.token, nom, valeur);
        // Eight bytes are seven letters and their NUL, so a missing terminator would leave the 'x'
        // fill visible at index 7.
        EXPECT_EQ(std::string(nom, sizeof nom), std::string("symbole\0", 8));
        EXPECT_STREQ(valeur, c.valeur != nullptr ? c.valeur : "intact");
    }
}

} // namespace
