// SPDX-License-Identifier: MIT
// What the reader reads in blocks of sixteen bytes, with the back-end of
// the build (SSE2 or NEON, or the plain C++ words, which the sans_sse2.
// flavour runs where the default has other blocks): the skips over an
// element's text and over the blanks between tokens, the indentation after
// a closing tag, and tags of short names.  The last bytes of the stream's
// buffer, everything in the portable builds, and everything where the
// machine reads no blocks go byte by byte; every way must read the same.
//
// Each run of text or blanks below is read to its stop at every place of a
// block (run lengths 0 to 47 after a 3-byte tag) and of the stream buffer's
// end (the buffer sizes), ending on every kind of stop: a tag, a '>', text,
// the end of input.  Its newlines show in the line number of the message
// that ends each document, so every newline a skip passes must be counted
// once.  Tags of every name length around a block's, at every place of the
// buffer, must give the same tree, and a closing tag that differs from its
// opening one anywhere, the same message.
#include "analyseur_xml.h"
#include "blocs.h"
#include "outils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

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

// The blanks of a pretty-printed document after a closing tag, read in one
// or two blocks before the skips: a newline or none, then blanks of every
// length around one block and two, and what ends them: an opening or a
// closing tag, a second newline, text, a '<' or '</' at the end of input,
// the end itself.  After a name read as a block and after one too long for
// it.
TEST_P(Sauts, RetraitsApresUneFermante) {
    for (const std::string &nom : {"b"s, std::string(20, 'n')}) {
        for (const std::string &saut : {""s, "\n"s}) {
            for (size_t n = 0; n < 34; ++n) {
                const std::string b = saut + tronque("  \t", n);
                const long l = lignes(b);
                SCOPED_TRACE(std::to_string(b.size()) + " blanks after </" +
                             nom + ">");
                const std::string d = "<a><" + nom + "></" + nom + ">" + b;
                verifie_partout(d + "<c></x>", {"", mal_forme(l, "c", "x"), 1});
                verifie_partout(d + "</x>", {"", mal_forme(l, "a", "x"), 1});
                verifie_partout(d + "\n  </x>",
                                {"", mal_forme(l + 1, "a", "x"), 1});
                verifie_partout(d + "x</a>", {"", erreur(l, "LB"), 1});
                verifie_partout(d + "<", {"", erreur(l, "BO"), 1});
                verifie_partout(d + "</", {"", erreur(l, "BF"), 1});
                verifie_partout(d, {"", erreur(l, "LB"), 1});
            }
        }
    }
}

// Runs whose '<' is in a block's last lanes or just past them, at every
// offset from the start of the buffer: the buffer's end then also falls
// just after that '<'.
TEST_P(Sauts, RetraitsAuBordDesBlocs) {
    for (size_t decalage = 0; decalage < 48; ++decalage) {
        for (size_t n : {13, 14, 15, 29, 30, 31}) {
            std::string b(n + 1, ' ');
            b[0] = '\n';
            SCOPED_TRACE(std::to_string(decalage) + " blanks first, " +
                         std::to_string(n) + " after the newline");
            const std::string d = std::string(decalage, ' ') + "<a><b></b>" + b;
            verifie_partout(d + "<c></c></a>",
                            {"<a> <b> </b> <c> </c> </a> ", "", 0});
            verifie_partout(d + "</x>", {"", mal_forme(1, "a", "x"), 1});
        }
    }
}

// Indentations of spaces, which the machines that read no blocks take four
// at a time: every count up to three words, then the '<', or a tab and
// spaces before it, or text.
TEST_P(Sauts, RetraitsDEspaces) {
    for (size_t n = 0; n <= 12; ++n) {
        for (const std::string &suite : {""s, "\t  "s}) {
            std::string b(n + 1, ' ');
            b[0] = '\n';
            b += suite;
            SCOPED_TRACE(std::to_string(b.size()) + " blanks after </b>");
            const std::string d = "<a><b></b>" + b;
            verifie_partout(d + "<c></c></a>",
                            {"<a> <b> </b> <c> </c> </a> ", "", 0});
            verifie_partout(d + "x</a>", {"", erreur(1, "LB"), 1});
        }
    }
}

// Names of 1 to 17 bytes, ASCII and not, each in tags at every offset from
// the start of the buffer: the whole document reads as its tree.
TEST_P(Sauts, BalisesDeToutesLongueursPartout) {
    const std::string lettres = "ab\xc3\xa9"
                                "cdefghijklmnopqrstu";
    for (size_t n = 1; n <= 17; ++n) {
        const std::string nom = lettres.substr(0, n);
        SCOPED_TRACE("name of " + std::to_string(n) + " bytes");
        std::string document = "<r>", arbre = "<r> ";
        for (size_t decalage = 0; decalage < 16; ++decalage) {
            document += std::string(decalage, ' ') + "<" + nom + "><" + nom +
                        "x></" + nom + "x></" + nom + ">";
            arbre +=
                "<" + nom + "> <" + nom + "x> </" + nom + "x> </" + nom + "> ";
        }
        verifie_partout(document + "</r>", {arbre + "</r> ", "", 0});
    }
}

// A closing tag that differs from its opening one at any byte of the name,
// or is a prefix of it, or goes on past it, is a mismatch; blanks before
// its '>' are not part of its name.
TEST_P(Sauts, FermantesQuiDifferentPartout) {
    const std::string lettres = "abcdefghijklmnopqrstu";
    for (size_t n = 1; n <= 17; ++n) {
        const std::string nom = lettres.substr(0, n);
        SCOPED_TRACE("name of " + std::to_string(n) + " bytes");
        std::vector<std::string> fermantes = {nom + "x"};
        if (n > 1)
            fermantes.push_back(nom.substr(0, n - 1));
        for (size_t k = 0; k < n; ++k) {
            std::string f = nom;
            f[k] = 'X';
            fermantes.push_back(f);
        }
        for (const std::string &f : fermantes)
            verifie_partout("<r><" + nom + "></" + f + "></r>",
                            {"", mal_forme(0, nom, f), 1});
        verifie_partout("<r><" + nom + "></" + nom + " \n></r>",
                        {"<r> <" + nom + "> </" + nom + "> </r> ", "", 0});
        verifie_partout("<r><" + nom + "></" + nom + "\nx></r>",
                        {"", erreur(1, "BF"), 1});
    }
}

// Tags that a block of sixteen bytes does not take whole, which go byte by
// byte: names that start with a blank or are empty, that hold a control
// byte, a NUL or a '<', that fill the block; each in a document long enough
// for the stream's buffer to hold a block at the tag.
TEST_P(Sauts, BalisesLaisseesAuxOctets) {
    const std::string apres(40, ' ');
    const std::string n15(15, 'q'), n16(16, 'q');
    struct cas {
        std::string document;
        issue attendue;
    };
    const cas table[] = {
        {"<r><></r>", {"", erreur(0, "BO"), 1}},
        {"<r></></r>", {"", erreur(0, "BF"), 1}},
        {"<r>< a></ a></r>", {"<r> < a> </ a> </r> ", "", 0}},
        {"<r>< a></a></r>", {"", mal_forme(0, " a", "a"), 1}},
        {"<r><\ra></\ra></r>", {"<r> <\ra> </\ra> </r> ", "", 0}},
        {"<r><a\x01b></a\x01b></r>", {"<r> <a\x01b> </a\x01b> </r> ", "", 0}},
        {"<r><a\x01b></a\x01c></r>", {"", mal_forme(0, "a\x01b", "a\x01c"), 1}},
        {"<r><a\0b></a\0c></r>"s, {"<r> <a> </a> </r> ", "", 0}},
        {"<r><a<b></a></r>", {"", erreur(0, "BO"), 1}},
        {"<r><a></a<b></r>", {"", erreur(0, "BF"), 1}},
        {"<r><" + n15 + "></" + n15 + "></r>",
         {"<r> <" + n15 + "> </" + n15 + "> </r> ", "", 0}},
        {"<r><" + n16 + "></" + n16 + "></r>",
         {"<r> <" + n16 + "> </" + n16 + "> </r> ", "", 0}},
        {"<r><" + n16 + "></" + n15 + "></r>", {"", mal_forme(0, n16, n15), 1}},
    };
    for (const cas &c : table) {
        SCOPED_TRACE(c.document);
        verifie_partout(c.document + apres, c.attendue);
        verifie_partout(std::string(11, ' ') + c.document + apres, c.attendue);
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

namespace {

// The lane sets of four blocks as one 64-bit integer: for bytes that hold
// the sought one in a single lane, in every lane, in none, and in
// patterns that differ from block to block, bit k is whether byte k is it.
TEST(Blocs, BitsDeQuatreBlocs) {
    using namespace lecteur::blocs;
    std::vector<std::string> motifs;
    for (size_t k = 0; k < 64; ++k) {
        std::string s(64, 'a');
        s[k] = '<';
        motifs.push_back(s);
        s.assign(64, '<');
        s[k] = '\0';
        motifs.push_back(s);
    }
    motifs.push_back(std::string(64, '<'));
    motifs.push_back(std::string(64, '\0'));
    std::string m(64, '\0');
    for (size_t k = 0; k < 64; ++k)
        m[k] = "<a<\xff\x3c\x3e<<"[(k * 7 + k / 16) % 8];
    motifs.push_back(m);
    for (const std::string &s : motifs) {
        const auto *o = reinterpret_cast<const unsigned char *>(s.data());
        uint64_t attendu = 0;
        for (size_t k = 0; k < 64; ++k)
            if (s[k] == '<')
                attendu |= uint64_t{1} << k;
        EXPECT_EQ(bits(egaux(charge(o), '<'), egaux(charge(o + 16), '<'),
                       egaux(charge(o + 32), '<'), egaux(charge(o + 48), '<')),
                  attendu);
        // sets made by ou and non of exact ones are exact too
        uint64_t ni = 0;
        for (size_t k = 0; k < 64; ++k)
            if (s[k] != '<' && s[k] != '\0')
                ni |= uint64_t{1} << k;
        auto hors = [&](size_t i) {
            bloc v = charge(o + i);
            return non(ou(egaux(v, '<'), egaux(v, 0)));
        };
        EXPECT_EQ(bits(hors(0), hors(16), hors(32), hors(48)), ni);
    }
}

} // namespace
