// The skips over an element's text and over the blanks between tokens.
//
// Where the build has SSE2 they go sixteen bytes at a time and leave the
// last bytes of the stream's buffer to the table loop, which is all there
// is in the portable builds; both must see the same bytes.  Each run of
// text or blanks below is read to its stop at every place of a block (run
// lengths 0 to 47 after a 3-byte tag) and of the stream buffer's end (the
// buffer sizes), ending on every kind of stop: a tag, a '>', text, the end
// of input.  Its newlines show in the line number of the message that ends
// each document, so every newline a skip passes must be counted once.
#include "analyseur_xml.h"
#include "outils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace std::string_literals;
using texte::erreur;
using texte::mal_forme;

// Buffer sizes, 0 being the stream's own: below 16 the blocks never run;
// from 16 on, the buffer's end falls at every place of the runs.
constexpr size_t tampons[] = {0, 1, 15, 16, 17, 24, 31, 32, 33, 47};

// `n` bytes of `motif` over and over.
std::string tronque(const std::string &motif, size_t n) {
    return repete(motif, n / motif.size() + 1).substr(0, n);
}

long lignes(const std::string &s) {
    return std::count(s.begin(), s.end(), '\n');
}

// Run lengths: every place of the first blocks; then runs whose sixteen
// newline counters are summed on the way (255 blocks of newlines and more),
// which only a run of newlines alone can make wrap.
std::vector<size_t> longueurs(bool que_des_sauts_de_ligne) {
    std::vector<size_t> v;
    if (!que_des_sauts_de_ligne)
        for (size_t n = 0; n < 48; ++n)
            v.push_back(n);
    for (size_t n : {255 * 16 - 1, 255 * 16, 255 * 16 + 1, 2 * 255 * 16 + 21})
        v.push_back(n);
    return v;
}

class Sauts : public testing::TestWithParam<size_t> {
  protected:
    void verifie_partout(const std::string &document, const issue &attendue) {
        EXPECT_EQ(lit_et_affiche(document, GetParam()), attendue);
    }
};

// Text bytes of every kind the skip passes: letters, newlines in several
// lanes, blanks, NUL, carriage return, bytes above 0x7F; and a run of
// newlines alone, which fills every counter at once.
const std::string textes[] = {"m\n\xff \t\0\r\xc3\xa9\nxy"s, "\n"};

TEST_P(Sauts, TexteJusquAuTagAuChevronOuALaFin) {
    for (const std::string &motif : textes) {
        for (size_t n : longueurs(motif == "\n")) {
            const std::string t = tronque(motif, n);
            SCOPED_TRACE(std::to_string(n) + " bytes of text");
            verifie_partout("<a>" + t + "</b>",
                            {"", mal_forme(lignes(t), "a", "b"), 1});
            verifie_partout("<a>" + t + ">",
                            {"", erreur(lignes(t), "LCHAINE"), 1});
            verifie_partout("<a>" + t, {"", erreur(lignes(t), "LCHAINE"), 1});
            verifie_partout("<a>" + t + "<b></b></a>",
                            {"<a> <b> </b> </a> ", "", 0});
        }
    }
}

// Blanks of the three kinds, newlines in every lane.
const std::string blancs[] = {"\n \t", "\n"};

TEST_P(Sauts, BlancsJusquAuJetonSuivant) {
    for (const std::string &motif : blancs) {
        for (size_t n : longueurs(motif == "\n")) {
            const std::string b = tronque(motif, n);
            const long l = lignes(b);
            SCOPED_TRACE(std::to_string(n) + " blanks");
            // After a closing tag: a tag, text (any byte but a blank), the
            // end of input.
            verifie_partout("<a><b></b>" + b + "</c>",
                            {"", mal_forme(l, "a", "c"), 1});
            for (const std::string &t : {"x"s, "\0"s, "\xc3\xa9"s, "\r"s})
                verifie_partout("<a><b></b>" + b + t + "</a>",
                                {"", erreur(l, "LB"), 1});
            verifie_partout("<a><b></b>" + b, {"", erreur(l, "LB"), 1});
            // Before the root, and inside a tag after its name.
            verifie_partout(b + "<a></b>", {"", mal_forme(l, "a", "b"), 1});
            verifie_partout(b, {"", erreur(l, "B"), 1});
            if (n != 0)
                verifie_partout("<a" + b + "></a" + b + "x>",
                                {"", erreur(2 * l, "BF"), 1});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tampons, Sauts, testing::ValuesIn(tampons),
                         [](const auto &info) {
                             return info.param == 0
                                        ? "tampon_du_flux"s
                                        : "tampon_de_" +
                                              std::to_string(info.param);
                         });

} // namespace
