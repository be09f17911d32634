// SPDX-License-Identifier: MIT
// squelette_xml's parallel reading (-j, --tranche) against its sequential
// one (-j 1): the whole standard output, standard error and exit status of
// both, byte for byte, for documents cut at every place, inside every
// construct, with errors in the first, a middle and the last piece.
//
// The parallel runs use squelette_xml_temoin, the program built to tell on
// its descriptor 3 how the parallel reading ended: "tranches N" when its N
// pieces went through, "reprise W" when the sequential reading took over
// after W bytes written.  So the tests know that the pieces were read, or
// that the sequential reading took over where it must.  The tests of the
// cut scan's places also run squelette_xml_temoin_simple, the same built
// with the plain C++ back-end of the blocks, where the machine's blocks
// are others.
#include "blocs.h"
#include "outils.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs the program argv[0] with its arguments; `avant` runs in the child
// just before it starts.
issue execute(const std::vector<std::string> &argv,
              const std::function<void()> &avant = {}) {
    return dans_un_processus([&] {
        if (avant)
            avant();
        ::execute(argv[0].c_str(), argv);
    });
}

struct lecture {
    issue i;
    std::string temoin; // what the program said on its descriptor 3
};

lecture lit(const dossier_temporaire &d, const std::string &chemin,
            const std::vector<std::string> &options,
            const char *programme = SQUELETTE_XML_TEMOIN) {
    std::vector<std::string> argv{programme};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(chemin);
    const std::string temoin = d.chemin + "/temoin";
    lecture l;
    l.i = execute(argv, [&temoin] {
        int fd = open(temoin.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd != 3) {
            dup2(fd, 3);
            close(fd);
        }
    });
    FILE *f = fopen(temoin.c_str(), "r");
    if (f != nullptr) {
        char ligne[64] = {};
        if (fgets(ligne, sizeof ligne, f) != nullptr)
            l.temoin = ligne;
        fclose(f);
    }
    return l;
}

// The sequential reading of the document at `chemin`, by the program as
// built.
issue sequentielle(const dossier_temporaire &d, const std::string &chemin,
                   std::vector<std::string> options) {
    options.insert(options.begin(), {"-j", "1"});
    return lit(d, chemin, options, SQUELETTE_XML).i;
}

// The flavours whose cut scan the tests of its places run: the blocks of
// the build's machine, and the plain C++ ones where those are others (on a
// machine whose blocks are the plain ones, both programs are the same).
const char *const temoins[] = {SQUELETTE_XML_TEMOIN,
#ifndef BLOCS_SIMPLES_H
                               SQUELETTE_XML_TEMOIN_SIMPLE
#endif
};

std::string prefixe(const std::string &s, const std::string &debut) {
    return s.substr(0, debut.size()) == debut ? s.substr(debut.size()) : "";
}

// Well-formed documents with every construct a cut must not fall in.
const std::string prologue =
    "\xef\xbb\xbf<?xml version=\"1.0\" encoding='UTF-8' ?>\n"
    "<!-- <r> -->\n"
    "<!DOCTYPE r [\n"
    "  <!ELEMENT r ANY>\n"
    "  <!ATTLIST b x CDATA \"d>f\" y CDATA '/>'>\n"
    "  <!ATTLIST q:i xmlns:q CDATA 'urn:q'>\n"
    "  <!-- ] > <x> -->\n"
    "  <?pi ]> <y> ?>\n"
    "]>\n"
    "<?pi2 <a>?>\n";
const std::string corps =
    "<r xmlns=\"urn:r\" xmlns:p='urn:p'>"
    "<a x=\">\" y='/>' z=\"a'b\" w='a\"b'><b/><!-- <c> - -> -->"
    "<![CDATA[<d> ]] ]]]><?e <f> ?>texte &lt;g&gt; &#60;h/&#62;"
    "<p:h>t</p:h><q:i/></a>"
    "<i\n  k=\"1\"\n/><j></j><k><l><m/></l></k>\n"
    "</r>\n<!-- apr\xc3\xa8s <z> -->\n<?fin <z>?>\n";

// Cut at every place: with piece sizes from 1 byte to the document's,
// the pieces go through (or, where the first piece would hold every start
// tag, the document is read by one parser), and the output is that of one
// parser.
TEST(SqueletteParallele, CoupeAChaquePlace) {
    dossier_temporaire d;
    struct {
        const char *nom;
        std::string document;
        std::vector<std::string> options;
    } cas[] = {
        {"constructions", prologue + corps, {}},
        {"constructions_n", prologue + corps, {"-n"}},
        {"constructions_c", prologue + corps, {"-c"}},
        {"sans_prologue", corps, {}},
        {"iso_8859_1",
         "<?xml version='1.0' encoding=\"iso-8859-1\"?><caf\xe9><b\xe9 "
         "a='\xe9'/><c><d/></c></caf\xe9>",
         {}},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        std::string chemin = d.ecrit("doc.xml", c.document);
        issue attendue = sequentielle(d, chemin, c.options);
        ASSERT_EQ(attendue.statut, 0) << attendue;
        // every size up to 32 bytes (1 cuts before every start tag), then
        // sizes half as large again each time
        for (size_t t = 1; t < c.document.size(); t += t < 32 ? 1 : t / 2) {
            for (const char *programme : temoins) {
                SCOPED_TRACE(std::string(programme) + " --tranche " +
                             std::to_string(t));
                std::vector<std::string> options = c.options;
                options.insert(options.end(),
                               {"-j", "3", "--tranche", std::to_string(t)});
                lecture l = lit(d, chemin, options, programme);
                EXPECT_EQ(l.i, attendue);
                // pieces, unless no start tag lies past the first piece's end
                if (l.temoin != "reprise 0\n" || t < c.document.size() / 3) {
                    EXPECT_NE(prefixe(l.temoin, "tranches "), "") << l.temoin;
                }
            }
        }
    }
}

// Start tags, comments and CDATA sections across the scan's reads (of 256
// KiB): every place of the construct on the boundary, a cut before it.
TEST(SqueletteParallele, ConstructionAChevalSurDeuxLectures) {
    dossier_temporaire d;
    const size_t lecture_scan = size_t{1} << 18;
    const std::string constructions[] = {
        "<e x=\"a>b\" y='c/>d' z=\"\">",
        "<!-- <f> - ->-->",
        "<![CDATA[ <g> ]]]]>",
        "<?pi <h> ?\?>",
        "</e>",
    };
    for (const std::string &construction : constructions) {
        for (size_t k = 0; k <= construction.size(); ++k) {
            SCOPED_TRACE(construction + " at " + std::to_string(k));
            std::string doc = "<r><e>";
            while (doc.size() + 4 < lecture_scan - k)
                doc += "<b/>";
            doc += std::string(lecture_scan - k - doc.size(), ' ');
            doc += construction;
            if (construction == "</e>")
                doc += "<e>";
            else if (construction[1] == 'e')
                doc += "</e>";
            doc += "<c/></e><d/></r>\n";
            std::string chemin = d.ecrit("doc.xml", doc);
            issue attendue = sequentielle(d, chemin, {});
            ASSERT_EQ(attendue.statut, 0) << attendue.erreur;
            lecture l = lit(
                d, chemin,
                {"-j", "4", "--tranche", std::to_string(lecture_scan - k - 8)});
            EXPECT_EQ(l.i, attendue);
            EXPECT_NE(prefixe(l.temoin, "tranches "), "") << l.temoin;
        }
    }
}

// Start and end tags at every place of the scan's blocks of 64 bytes (the
// text before them from 0 to 70 bytes long): values of one kind of quote
// and of both, '>' and '/>' inside values, a value that holds the other
// kind of quote (the quotes then followed one by one), tags longer than a
// block, blanks and newlines inside tags; cut rarely, so that the scan
// crosses most of the document by blocks, and often.
TEST(SqueletteParallele, BalisesAChaquePlaceDesBlocs) {
    dossier_temporaire d;
    const std::string constructions[] = {
        "<a x=\"1\" y='2'>t</a>",
        "<b x=\"a>b\" y='c/>d' z=\"/>\"/>",
        "<c x=\"it's\" y='a\"b' z=\"'>'\"></c >",
        "<c x=\"it's\" y=\"/>\"><l/></c>",
        "<c x='a\"b' y='/>' z=\"'\"><l/></c>",
        "<d k1=\"v>\" k2='/>' k3=\"v>\" k4='/>' k5=\"v>\" k6='/>' k7=\"v\" "
        "k8='v' k9=\"v\"><e/></d\n>",
        "<f x='" + std::string(60, '>') + "'\n/>",
        "<g\n  x = \"\"  y=''\t/>",
        "<h><i><j/></i></h>",
        "<k x='\"' y=\"'\" z='>'>" + repete("<l/>", 20) + "</k>",
    };
    for (size_t k = 0; k <= 70; ++k) {
        std::string doc = "<r>" + std::string(k, ' ');
        for (const std::string &c : constructions)
            doc += c + "\n";
        for (const std::string &c : constructions)
            doc += "<m>" + std::string(k % 7, ' ') + c + "</m>";
        doc += "</r>\n";
        std::string chemin = d.ecrit("doc.xml", doc);
        issue attendue = sequentielle(d, chemin, {});
        ASSERT_EQ(attendue.statut, 0) << attendue.erreur;
        for (size_t t : {size_t{150}, doc.size() / 2}) {
            for (const char *programme : temoins) {
                SCOPED_TRACE(std::string(programme) + ", " + std::to_string(k) +
                             " bytes before, --tranche " + std::to_string(t));
                lecture l =
                    lit(d, chemin, {"-j", "3", "--tranche", std::to_string(t)},
                        programme);
                EXPECT_EQ(l.i, attendue);
                EXPECT_NE(prefixe(l.temoin, "tranches "), "") << l.temoin;
            }
        }
    }
}

// A document in pieces of 16 bytes with an error in its first, a middle or
// its last piece: the message, the line and the column of one parser, and
// its output, of which the pieces before the faulty one had written a part
// already.
TEST(SqueletteParallele, ErreurDansUneTranche) {
    dossier_temporaire d;
    std::string bon = "<r>\n";
    for (int i = 0; i < 12; ++i)
        bon += "<a><b/></a>\n";
    bon += "</r>\n";
    struct {
        const char *nom;
        std::string document;
        bool ecrit_avant; // pieces before the faulty one wrote something
    } cas[] = {
        {"premiere", "<r>\n<a><b></a>\n" + bon.substr(16), false},
        {"milieu", bon.substr(0, 64) + "<a><b/></c>\n" + bon.substr(76), true},
        {"derniere", bon + "<z/>", true},
        {"derniere_non_fermee", bon.substr(0, bon.size() - 5), true},
        {"entite_non_definie", bon.substr(0, 76) + "&x;" + bon.substr(76),
         true},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        std::string chemin = d.ecrit("doc.xml", c.document);
        issue attendue = sequentielle(d, chemin, {});
        ASSERT_EQ(attendue.statut, 1) << attendue;
        lecture l = lit(d, chemin, {"-j", "4", "--tranche", "16"});
        EXPECT_EQ(l.i, attendue);
        std::string ecrits = prefixe(l.temoin, "reprise ");
        ASSERT_NE(ecrits, "") << l.temoin;
        EXPECT_EQ(std::stoul(ecrits) > 0, c.ecrit_avant) << l.temoin;
    }
}

// Documents the parallel reading leaves to the sequential one from their
// start: an encoding whose bytes the scan cannot take for ASCII, entities
// declared (expat's limits on their expansion count per parser), what the
// scan does not expect.
TEST(SqueletteParallele, LaisseeALaLectureSequentielle) {
    dossier_temporaire d;
    std::string elements;
    for (int i = 0; i < 10; ++i)
        elements += "<a><b/></a>";
    auto utf16 = [](const std::string &s) {
        std::string o = "\xff\xfe";
        for (char c : s)
            o += std::string{c, '\0'};
        return o;
    };
    struct {
        const char *nom;
        std::string document;
    } cas[] = {
        {"utf16", utf16("<r>" + elements + "</r>")},
        {"codage_inconnu",
         "<?xml version='1.0' encoding='Shift_JIS'?><r>" + elements + "</r>"},
        {"entite_declaree",
         "<!DOCTYPE r [<!ENTITY e '<c/>'>]><r>" + elements + "&e;</r>"},
        {"entite_parametre",
         "<!DOCTYPE r [<!ENTITY % p ''> %p;]><r>" + elements + "</r>"},
        {"racine_vide", "<r/><!--" + elements + "-->"},
        {"contenu_apres_la_racine", "<r></r>" + elements},
        {"chevron_dans_le_texte", "<r>" + elements + "< a/></r>"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        std::string chemin = d.ecrit("doc.xml", c.document);
        issue attendue = sequentielle(d, chemin, {});
        lecture l = lit(d, chemin, {"-j", "4", "--tranche", "16"});
        EXPECT_EQ(l.i, attendue);
        EXPECT_EQ(l.temoin.substr(0, 8), "reprise ") << l.temoin;
    }
}

// A standard output that cannot be written: the message of one parser.
TEST(SqueletteParallele, SortiePleine) {
    dossier_temporaire d;
    std::string doc = "<r>";
    for (int i = 0; i < 20000; ++i)
        doc += "<a><b/></a>";
    doc += "</r>";
    std::string chemin = d.ecrit("doc.xml", doc);
    auto pleine = [] {
        int fd = open("/dev/full", O_WRONLY);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    };
    issue attendue = execute({SQUELETTE_XML, "-j", "1", chemin}, pleine);
    EXPECT_EQ(attendue.statut, 1);
    EXPECT_EQ(execute({SQUELETTE_XML, "-j", "4", "--tranche", "1000", chemin},
                      pleine),
              attendue);
}

} // namespace
