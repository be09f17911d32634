// SPDX-License-Identifier: MIT
// squelette_xml as a user runs it: whole standard output, whole standard
// error and exit status for each document or command line; then its
// skeletons read by compare_arbres_xml, alone and in pairs.
#include "outils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs squelette_xml with `args` (after the program's name), the document
// written to the file {f} of `dossier` and given as standard input.  In
// `args` and in the expected texts, {f} stands for that file's path and
// {d} for the directory's.
struct lancement {
    const dossier_temporaire &dossier;
    std::string chemin;

    explicit lancement(const dossier_temporaire &d, const std::string &doc)
        : dossier(d), chemin(d.ecrit("doc.xml", doc)) {}

    std::string developpe(std::string s) const {
        return remplace(remplace(s, "{f}", chemin), "{d}", dossier.chemin);
    }

    issue operator()(const std::vector<std::string> &args,
                     const std::function<void()> &avant = {}) const {
        std::vector<std::string> argv{SQUELETTE_XML};
        for (const std::string &a : args)
            argv.push_back(developpe(a));
        return dans_un_processus([&] {
            int fd = open(chemin.c_str(), O_RDONLY);
            dup2(fd, STDIN_FILENO);
            close(fd);
            if (avant)
                avant();
            execute(SQUELETTE_XML, argv);
        });
    }
};

struct cas_squelette {
    const char *nom;
    std::string document;
    std::vector<std::string> args;
    std::string sortie;
    std::string erreur;
    int statut;
};

std::string utf16le(const std::u16string &s) {
    std::string octets = "\xff\xfe";
    for (char16_t c : s) {
        octets += static_cast<char>(c & 0xff);
        octets += static_cast<char>(c >> 8);
    }
    return octets;
}

const std::string usage = "usage: squelette_xml [-n] [FICHIER]\n";
const std::string fin_document =
    "fin du document avant la fin de l'\xc3\xa9l\xc3\xa9ment racine\n";

// clang-format off
const cas_squelette cas_squelettes[] = {
    // What is left out, and what is not.
    {"declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a/>\n",
     {"{f}"}, "<a></a>\n", "", 0},
    {"attributs_avec_chevrons_et_barre",
     "<a x=\">\" y='/>' z=\"&lt;b/&gt;\"><b k=\"1\" j='>'/></a>", {"{f}"},
     "<a>\n  <b></b>\n</a>\n", "", 0},
    {"commentaires_et_cdata_avec_balises",
     "<a><!-- <b></b> --><![CDATA[<c></c> ]]]]><d/></a>", {"{f}"},
     "<a>\n  <d></d>\n</a>\n", "", 0},
    {"instructions_de_traitement", "<?pi <b/>?><a><?x <c/>?></a><?fin?>\n<!--z-->",
     {"{f}"}, "<a></a>\n", "", 0},
    {"doctype_et_sous_ensemble_interne",
     "<!DOCTYPE a [<!ELEMENT a (b)*><!ATTLIST a x CDATA \"1\">"
     "<!ENTITY e \"<b/>\"><!ENTITY f \"&e;<c>&e;</c>\">]><a>&e;&f;</a>",
     {"{f}"}, "<a>\n  <b></b>\n  <b></b>\n  <c>\n    <b></b>\n  </c>\n</a>\n", "", 0},
    {"entites_de_caracteres_et_predefinies",
     "<a>&lt;b&gt;&#60;c/&#62;&#x3C;d/>&amp;&apos;&quot;</a>", {"{f}"},
     "<a></a>\n", "", 0},
    {"element_vide", "<a/>", {"{f}"}, "<a></a>\n", "", 0},
    {"indentation_plafonnee",
     "<a><b><c><d><e><f><g><h><i><j/></i></h></g></f></e></d></c></b></a>", {"{f}"},
     "<a>\n  <b>\n    <c>\n      <d>\n        <e>\n          <f>\n"
     "            <g>\n              <h>\n                <i>\n"
     "                <j></j>\n                </i>\n              </h>\n"
     "            </g>\n          </f>\n        </e>\n      </d>\n    </c>\n"
     "  </b>\n</a>\n", "", 0},
    {"utf16_avec_bom",
     utf16le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><\u00e9><b/></\u00e9>"),
     {"{f}"}, "<\xc3\xa9>\n  <b></b>\n</\xc3\xa9>\n", "", 0},
    {"noms_iso_8859_1",
     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><caf\xe9><b\xe9/></caf\xe9>",
     {"{f}"}, "<caf\xc3\xa9>\n  <b\xc3\xa9></b\xc3\xa9>\n</caf\xc3\xa9>\n", "", 0},

    // Namespaces: the prefix as spelled, or with -n the URI.
    {"prefixes_tels_quels", "<p:a xmlns:p=\"u\"><q:b xmlns:q=\"u\"/><c/></p:a>",
     {"{f}"}, "<p:a>\n  <q:b></q:b>\n  <c></c>\n</p:a>\n", "", 0},
    {"prefixe_non_declare_sans_n", "<p:a/>", {"{f}"}, "<p:a></p:a>\n", "", 0},
    {"deux_prefixes_un_uri", "<p:a xmlns:p=\"u\"><q:b xmlns:q=\"u\"/><c/></p:a>",
     {"-n", "{f}"}, "<{u}a>\n  <{u}b></{u}b>\n  <c></c>\n</{u}a>\n", "", 0},
    {"espace_par_defaut", "<a xmlns=\"urn:x\"><b/><c xmlns=\"\"/><p:d xmlns:p=\"urn:x\"/></a>",
     {"-n", "{f}"},
     "<{urn:x}a>\n  <{urn:x}b></{urn:x}b>\n  <c></c>\n  <{urn:x}d></{urn:x}d>\n</{urn:x}a>\n",
     "", 0},
    {"uri_avec_blanc_et_chevron_par_une_entite",
     "<!DOCTYPE a [<!ENTITY u \"urn:a b&#38;#60;c&#37;>\">]><a xmlns=\"&u;\"/>",
     {"-n", "{f}"}, "<{urn:a%20b%3Cc%25%3E}a></{urn:a%20b%3Cc%25%3E}a>\n", "", 0},
    {"uri_avec_octets_de_controle",
     "<p:a xmlns:p=\"x&#10;y&#9;z&#13;\x7f\xc3\xa9\"/>", {"-n", "{f}"},
     "<{x%0Ay%09z%0D%7F\xc3\xa9}a></{x%0Ay%09z%0D%7F\xc3\xa9}a>\n", "", 0},
    {"prefixe_non_declare_avec_n", "<a><p:b/></a>", {"-n", "{f}"}, "<a>",
     "squelette_xml: {f}:1:4: pr\xc3\xa9""fixe d'espace de noms non d\xc3\xa9""clar\xc3\xa9\n", 1},

    // Not well-formed: the message, and a skeleton without its root's end.
    {"non_ferme", "<a><b></b>", {"{f}"}, "<a>\n  <b></b>\n",
     "squelette_xml: {f}:1:11: " + fin_document, 1},
    {"mal_imbrique", "<a>\n<b></a></b>", {"{f}"}, "<a>\n  <b>",
     "squelette_xml: {f}:2:6: la balise fermante ne correspond pas \xc3\xa0 la balise ouvrante\n", 1},
    {"contenu_apres_la_racine", "<a></a><b/>", {"{f}"}, "<a>",
     "squelette_xml: {f}:1:8: contenu apr\xc3\xa8s l'\xc3\xa9l\xc3\xa9ment racine\n", 1},
    {"texte_apres_la_racine", "<a></a>x", {"{f}"}, "<a>",
     "squelette_xml: {f}:1:8: contenu apr\xc3\xa8s l'\xc3\xa9l\xc3\xa9ment racine\n", 1},
    {"entite_non_definie", "<a>&x;</a>", {"{f}"}, "<a>",
     "squelette_xml: {f}:1:4: entit\xc3\xa9 non d\xc3\xa9""finie\n", 1},
    {"document_vide", "", {"{f}"}, "", "squelette_xml: {f}:1:1: " + fin_document, 1},
    {"blancs_seuls", "\n  \n", {"{f}"}, "", "squelette_xml: {f}:3:1: " + fin_document, 1},
    {"codage_inconnu", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><a/>", {"{f}"}, "",
     "squelette_xml: {f}:1:31: codage inconnu\n", 1},
    {"attribut_en_double", "<a x=\"1\" x=\"2\"/>", {"{f}"}, "",
     "squelette_xml: {f}:1:10: attribut en double\n", 1},

    // Files, standard input, the command line.
    {"entree_standard", "<a><b/></a>", {}, "<a>\n  <b></b>\n</a>\n", "", 0},
    {"tiret_entree_standard", "<a/>", {"-"}, "<a></a>\n", "", 0},
    {"erreur_sur_l_entree_standard", "<a>", {}, "<a>",
     "squelette_xml: -:1:4: " + fin_document, 1},
    {"fichier_absent", "", {"{d}/absent.xml"}, "",
     "squelette_xml: {d}/absent.xml: ouverture impossible : No such file or directory\n", 1},
    {"repertoire", "", {"{d}"}, "",
     "squelette_xml: {d}: lecture impossible : Is a directory\n", 1},
    {"fin_des_options", "", {"--", "-n"}, "",
     "squelette_xml: -n: ouverture impossible : No such file or directory\n", 1},
    {"option_inconnue", "<a/>", {"-x", "{f}"}, "",
     "squelette_xml: option inconnue : -x\n" + usage, 1},
    {"option_longue_inconnue", "<a/>", {"--n"}, "",
     "squelette_xml: option inconnue : --n\n" + usage, 1},
    {"deux_fichiers", "<a/>", {"{f}", "{f}"}, "",
     "squelette_xml: un seul document \xc3\xa0 la fois : {f}\n" + usage, 1},
    {"version", "", {"--version"},
     "squelette_xml " SQUELETTE_XML_VERSION_ATTENDUE " (expat " EXPAT_VERSION_ATTENDUE ")\n",
     "", 0},
};
// clang-format on

void PrintTo(const cas_squelette &c, std::ostream *os) {
    *os << c.nom;
}

class Squelette : public testing::TestWithParam<cas_squelette> {};

TEST_P(Squelette, SortieErreurStatut) {
    const cas_squelette &c = GetParam();
    dossier_temporaire d;
    lancement l(d, c.document);
    issue i = l(c.args);
    EXPECT_EQ(i,
              (issue{l.developpe(c.sortie), l.developpe(c.erreur), c.statut}));
    // Every complete skeleton is a document that compare_arbres_xml
    // accepts, equal to itself.
    if (c.statut == 0 && c.sortie.starts_with("<")) {
        std::string p = d.ecrit("s", i.sortie);
        EXPECT_EQ(lance({COMPARE_ARBRES_XML, p, p}),
                  (issue{texte::egaux, texte::lus(p, p), 0}));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Squelette, testing::ValuesIn(cas_squelettes),
                         [](const testing::TestParamInfo<cas_squelette> &i) {
                             return i.param.nom;
                         });

TEST(SquelettePetites, AideSurLaSortieStandard) {
    dossier_temporaire d;
    for (const char *option : {"-h", "--help"}) {
        issue i = lancement(d, "")({option});
        EXPECT_EQ(i.statut, 0);
        EXPECT_EQ(i.erreur, "");
        EXPECT_EQ(i.sortie.substr(0, usage.size()), usage);
    }
}

TEST(SquelettePetites, SortiePleine) {
    dossier_temporaire d;
    issue i = lancement(d, "<a><b/></a>")({"{f}"}, [] {
        int fd = open("/dev/full", O_WRONLY);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    });
    EXPECT_EQ(i, (issue{"",
                        "squelette_xml: \xc3\xa9"
                        "criture impossible sur la sortie standard : No "
                        "space left on device\n",
                        1}));
}

// A reader that has gone: SIGPIPE ends the program, as it does the tool.
TEST(SquelettePetites, TubeSansLecteur) {
    dossier_temporaire d;
    issue i =
        lancement(d, "<a>" + repete("<b/>", 100000) + "</a>")({"{f}"}, [] {
            int tube[2];
            if (pipe(tube) != 0)
                _exit(126);
            close(tube[0]);
            dup2(tube[1], STDOUT_FILENO);
            close(tube[1]);
        });
    EXPECT_EQ(i, (issue{"", "", 128 + SIGPIPE}));
}

// From a pipe that delivers its first bytes one at a time, a malformed
// document gets the message it gets from a file: expat sees it in the same
// blocks.
TEST(SquelettePetites, TubeOctetParOctet) {
    const std::string doc = "<a/>W#<a><a>=a><a>" + repete("<b/>", 70000) + "<";
    dossier_temporaire d;
    lancement l(d, doc);
    issue du_fichier = l({"{f}"});
    EXPECT_EQ(du_fichier.statut, 1);
    issue du_tube = l({}, [&doc] {
        int tube[2];
        if (pipe(tube) != 0)
            _exit(126);
        if (fork() == 0) {
            close(tube[0]);
            // the first bytes one at a time, the reader waiting for each
            for (size_t i = 0; i < doc.size(); i += i < 30 ? 1 : 65536) {
                size_t n = i < 30 ? 1 : std::min<size_t>(65536, doc.size() - i);
                if (write(tube[1], doc.data() + i, n) < 0)
                    _exit(1);
                if (i < 30)
                    usleep(2000);
            }
            _exit(0);
        }
        close(tube[1]);
        dup2(tube[0], STDIN_FILENO);
        close(tube[0]);
    });
    EXPECT_EQ(du_tube, (issue{du_fichier.sortie,
                              remplace(du_fichier.erreur, l.chemin, "-"), 1}));
}

// Security: nothing but the document is read.
TEST(SquelettePetites, EntiteExterneRefusee) {
    dossier_temporaire d;
    d.ecrit("secret.xml", "<secret>SECRET</secret>");
    for (const std::string &systeme :
         {std::string("secret.xml"), "file://" + d.chemin + "/secret.xml"}) {
        lancement l(d, "<!DOCTYPE a [<!ENTITY x SYSTEM \"" + systeme +
                           "\">]>\n<a>&x;</a>");
        EXPECT_EQ(l({"{f}"}),
                  (issue{"<a>",
                         l.developpe("squelette_xml: {f}:2:4: entit\xc3\xa9 "
                                     "externe refus\xc3\xa9"
                                     "e : seul le document est lu\n"),
                         1}));
    }
}

TEST(SquelettePetites, DtdExterneEtEntitesParametresNonLues) {
    dossier_temporaire d;
    d.ecrit("d.dtd", "<!ENTITY y \"<secret/>\">");
    const std::string non_lue = "squelette_xml: {f}:1:{c}: entit\xc3\xa9 "
                                "d\xc3\xa9"
                                "clar\xc3\xa9"
                                "e hors du document, qui n'est pas lue\n";
    struct {
        std::string document, sortie, colonne;
        int statut;
    } cas[] = {
        {"<!DOCTYPE a SYSTEM \"d.dtd\"><a><b/></a>", "<a>\n  <b></b>\n</a>\n",
         "", 0},
        {"<!DOCTYPE a SYSTEM \"d.dtd\"><a>&y;</a>", "<a>", "31", 1},
        {"<!DOCTYPE a [<!ENTITY % p SYSTEM \"d.dtd\"> %p;]><a><b/></a>",
         "<a>\n  <b></b>\n</a>\n", "", 0},
        {"<!DOCTYPE a [<!ENTITY % p SYSTEM \"d.dtd\"> %p;]><a>&y;</a>", "<a>",
         "51", 1},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.document);
        lancement l(d, c.document);
        std::string erreur =
            c.statut == 0 ? ""
                          : l.developpe(remplace(non_lue, "{c}", c.colonne));
        EXPECT_EQ(l({"{f}"}), (issue{c.sortie, erreur, c.statut}));
    }
}

// Ten levels of ten references: 10^9 expansions, stopped by expat's
// amplification limit, in a 64 MiB address space (but under
// AddressSanitizer), with ten seconds to spare.
TEST(SquelettePetites, MilliardDeRires) {
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE a [\n"
                      "<!ENTITY e0 \"<b/>\">\n";
    for (int i = 1; i <= 9; ++i)
        doc += "<!ENTITY e" + std::to_string(i) + " \"" +
               repete("&e" + std::to_string(i - 1) + ";", 10) + "\">\n";
    doc += "]>\n<a>&e9;</a>\n";
    dossier_temporaire d;
    issue i = lancement(d, doc)({"{f}"}, [] {
#ifndef ANALYSEUR_XML_AVEC_ASAN // which needs more address space than that
        rlimit r{size_t{64} << 20, size_t{64} << 20};
        setrlimit(RLIMIT_AS, &r);
#endif
        alarm(10);
    });
    EXPECT_EQ(i.statut, 1);
    EXPECT_EQ(i.erreur.substr(i.erreur.find(": ", 15)),
              ": expansion des entit\xc3\xa9s au-del\xc3\xa0 de la limite "
              "d'amplification\n");
    EXPECT_EQ(i.sortie.back(), '\n'); // a prefix of skeleton lines
}

// A million levels and a 16 MiB name: the exact skeleton, and the tool
// reads it.
TEST(SquelettePetites, GrandesDimensions) {
    const size_t n = 1000000;
    const std::string nom(size_t{16} << 20, 'n');
    struct {
        std::string document, sortie;
    } cas[] = {
        {repete("<a>", n) + repete("</a>", n),
         [n] {
             auto indente = [](size_t k) {
                 return std::string(std::min(2 * k, size_t{16}), ' ');
             };
             std::string s;
             for (size_t k = 0; k + 1 < n; ++k)
                 s += indente(k) + "<a>\n";
             s += indente(n - 1) + "<a></a>\n";
             for (size_t k = n - 1; k-- > 0;)
                 s += indente(k) + "</a>\n";
             return s;
         }()},
        {"<" + nom + "><x/></" + nom + ">",
         "<" + nom + ">\n  <x></x>\n</" + nom + ">\n"},
    };
    for (const auto &c : cas) {
        dossier_temporaire d;
        lancement l(d, c.document);
        issue i = l({"{f}"});
        EXPECT_EQ(i.statut, 0);
        EXPECT_EQ(i.erreur, "");
        EXPECT_TRUE(i.sortie == c.sortie)
            << "skeleton of " << i.sortie.size() << " bytes";
        std::string p = d.ecrit("s", i.sortie);
        EXPECT_EQ(lance({COMPARE_ARBRES_XML, p, p}),
                  (issue{texte::egaux, texte::lus(p, p), 0}));
    }
}

// Pairs of documents through both programs: whatever differs but the
// elements compares equal, and a renamed, added or moved element
// different.
struct paire {
    const char *nom;
    std::string doc1, doc2;
    bool n;
    bool egaux;
};

const std::string reference =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"texte\">]>\n"
    "<r xmlns:p=\"urn:p\"><p:a x=\"1\">&e;<b/></p:a><c>texte</c><!-- c --></r>";

// clang-format off
const paire paires[] = {
    {"attributs", reference,
     remplace(remplace(reference, "x=\"1\"", "y='2' z=\"3\""), "<r ", "<r w=\"0\" "), false, true},
    {"texte_et_cdata", reference,
     remplace(reference, "<c>texte</c>", "<c>autre<![CDATA[ <d/> ]]></c>"), false, true},
    {"commentaires_et_instructions", reference,
     remplace(reference, "<!-- c -->", "<?pi?>") + "<!-- fin -->", false, true},
    {"entites", reference, remplace(reference, "&e;", "&lt;&#65;&amp;"), false, true},
    {"mise_en_page", reference,
     remplace(remplace(reference, "<b/>", "\n  <b\n  ></b>\n"), "<c>", "\n<c >"), false, true},
    {"autre_prefixe_avec_n", reference, remplace(remplace(reference, "p:", "q:"), "xmlns:p", "xmlns:q"), true, true},
    {"autre_prefixe_sans_n", reference, remplace(remplace(reference, "p:", "q:"), "xmlns:p", "xmlns:q"), false, false},
    {"entite_qui_tient_un_element", reference,
     remplace(remplace(reference, "\"texte\"", "\"<b/>\""), "&e;<b/>", "&e;&e;"), false, false},
    {"renomme", reference, remplace(reference, "<c>texte</c>", "<d>texte</d>"), false, false},
    {"ajoute", reference, remplace(reference, "<b/>", "<b/><b/>"), false, false},
    {"deplace", reference,
     remplace(remplace(reference, "<b/>", ""), "<c>texte</c>", "<c>texte<b/></c>"), false, false},
};
// clang-format on

void PrintTo(const paire &c, std::ostream *os) {
    *os << c.nom;
}

class Paires : public testing::TestWithParam<paire> {};

TEST_P(Paires, Verdict) {
    const paire &c = GetParam();
    dossier_temporaire d;
    std::vector<std::string> args;
    if (c.n)
        args.emplace_back("-n");
    args.emplace_back("{f}");
    issue s1 = lancement(d, c.doc1)(args);
    issue s2 = lancement(d, c.doc2)(args);
    ASSERT_EQ(s1.statut + s2.statut, 0) << s1 << s2;
    std::string p1 = d.ecrit("s1", s1.sortie);
    std::string p2 = d.ecrit("s2", s2.sortie);
    EXPECT_EQ(lance({COMPARE_ARBRES_XML, p1, p2}),
              (issue{c.egaux ? texte::egaux : texte::differents,
                     texte::lus(p1, p2), c.egaux ? 0 : 1}));
}

INSTANTIATE_TEST_SUITE_P(Table, Paires, testing::ValuesIn(paires),
                         [](const testing::TestParamInfo<paire> &i) {
                             return i.param.nom;
                         });

// What squelette_xml writes before an error is never a skeleton that the
// tool accepts: it lacks the root's closing tag at least.
TEST(SquelettePetites, PrefixeRefuseParLOutil) {
    dossier_temporaire d;
    for (const char *doc :
         {"<a></a><b/>", "<a><b/></a>x", "<a><b/><c>", "<a>&x;</a>", ""}) {
        SCOPED_TRACE(doc);
        issue s = lancement(d, doc)({"{f}"});
        EXPECT_EQ(s.statut, 1);
        std::string p = d.ecrit("s", s.sortie);
        issue i = lance({COMPARE_ARBRES_XML, p, p});
        EXPECT_EQ(i.statut, 1);
        EXPECT_EQ(i.sortie, "");
    }
}

} // namespace
