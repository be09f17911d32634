// SPDX-License-Identifier: MIT
// compare_documents_xml as a user runs it on two XML files: whole standard
// output, whole standard error and exit status (0 the same structure, 1 a
// different one, 2 trouble), for each pair or command line.
#include "outils.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One run of the tool: two documents to write to disk, the arguments, and the expected result.
// Paths are known only once the test has made its directory, so the rows hold placeholders that
// the test replaces in the arguments and in both expected outputs.
struct cas_paire {
    // Becomes the end of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores.
    const char *nom;
    std::string doc1, doc2;
    // {d} also stands for the directory itself, which lets a row name a file that does not exist.
    std::vector<std::string> args; // {1} and {2}: the documents' paths
    std::string sortie, erreur;
    int statut;
};

// Defined before the table because the rows append it to their messages: objects in one source
// file are initialised in order of definition. Being a std::string, it also makes + work after a
// literal.
const std::string usage =
    "usage: compare_documents_xml [-e] [-n] [-j N] FICHIER1 FICHIER2 [v]\n";
// Carries a declaration, an attribute, a comment and text, none of which count as structure: it
// must equal "<p:r><b/><c x='2'/></p:r>", which has no comment or text and other attributes.
const std::string doc = "<?xml version=\"1.0\"?>\n<p:r xmlns:p=\"urn:r\" "
                        "a=\"1\"><!-- c --><b>texte</b><c/></p:r>\n";
// The same namespace urn:r under prefix q instead of p, so it differs from doc by default and
// equals it with -n. It also writes c as a pair of tags where doc has an empty-element tag.
const std::string autre_prefixe = "<q:r xmlns:q='urn:r'><b/>\n<c></c></q:r>";

// clang-format off
const cas_paire cas_paires[] = {
    {"egaux", doc, "<p:r><b/><c x='2'/></p:r>", {"{1}", "{2}"},
     "arbres egaux\n", "", 0},
    {"differents", doc, "<p:r><b/><d/></p:r>", {"{1}", "{2}"},
     "arbres diff\xc3\xa9rents\n", "", 1},
    {"prefixes_sans_n", doc, autre_prefixe, {"{1}", "{2}"},
     "arbres diff\xc3\xa9rents\n", "", 1},
    {"prefixes_avec_n", doc, autre_prefixe, {"-n", "{1}", "{2}"},
     "arbres egaux\n", "", 0},
    {"entite_non_lue", "<!DOCTYPE r SYSTEM 'r.dtd'><r>&x;<b/></r>", "<r><b/></r>",
     {"{1}", "{2}"}, "",
     "squelette_xml: {1}:1:31: entit\xc3\xa9 \xc2\xab x \xc2\xbb non "
     "d\xc3\xa9" "clar\xc3\xa9" "e dans ce qui est lu de la DTD (ni la DTD "
     "externe ni les entit\xc3\xa9s param\xc3\xa8tres externes ne sont lues ; "
     "avec -e, elle serait prise pour du texte)\n", 2},
    {"entite_non_lue_avec_e", "<!DOCTYPE r SYSTEM 'r.dtd'><r>&x;<b/></r>",
     "<r><b/></r>", {"-e", "{1}", "{2}"}, "arbres egaux\n", "", 0},
    {"trace", doc, "<p:r><b/><d/></p:r>", {"-j", "2", "{1}", "{2}", "v"},
     "p:r <------------> p:r\n b <------------> b\n c <------------> d\n"
     "arbres diff\xc3\xa9rents\n", "", 1},
    {"premier_mal_forme", "<a><b></a>", doc, {"{1}", "{2}"}, "",
     "squelette_xml: {1}:1:9: la balise fermante </a> ne ferme pas "
     "l'\xc3\xa9l\xc3\xa9ment <b> ouvert ligne 1\n", 2},
    {"second_mal_forme", doc, "<a></a><b/>", {"-j4", "{1}", "{2}"}, "",
     "squelette_xml: {2}:1:8: \xc3\xa9l\xc3\xa9ment <b> apr\xc3\xa8s la fin de "
     "l'\xc3\xa9l\xc3\xa9ment racine <a>\n", 2},
    // both read at once: both messages, the first document's first
    {"les_deux_mal_formes", "<a>", "<a></a><b/>", {"{1}", "{2}"}, "",
     "squelette_xml: {1}:1:4: fin du document dans l'\xc3\xa9l\xc3\xa9ment <a> "
     "ouvert ligne 1\n"
     "squelette_xml: {2}:1:8: \xc3\xa9l\xc3\xa9ment <b> apr\xc3\xa8s la fin de "
     "l'\xc3\xa9l\xc3\xa9ment racine <a>\n", 2},
    {"fichier_absent", doc, doc, {"{1}", "{d}/absent.xml"}, "",
     "squelette_xml: {d}/absent.xml: ouverture impossible : No such file "
     "or directory\n", 2},
    {"un_seul_document", doc, doc, {"{1}"}, "",
     "compare_documents_xml: deux documents, et un troisi\xc3\xa8me argument "
     "au plus\n" + usage, 2},
    {"quatre_arguments", doc, doc, {"{1}", "{2}", "v", "w"}, "",
     "compare_documents_xml: deux documents, et un troisi\xc3\xa8me argument "
     "au plus\n" + usage, 2},
    {"option_inconnue", doc, doc, {"-x", "{1}", "{2}"}, "",
     "compare_documents_xml: option inconnue : -x\n" + usage, 2},
    {"j_invalide", doc, doc, {"-j", "x", "{1}", "{2}"}, "",
     "compare_documents_xml: valeur invalide pour -j : x\n" + usage, 2},
    {"j_trop_grand", doc, doc, {"-j257", "{1}", "{2}"}, "",
     "compare_documents_xml: valeur invalide pour -j : 257\n" + usage, 2},
    {"fin_des_options", doc, doc, {"--", "-n", "{2}"}, "",
     "squelette_xml: -n: ouverture impossible : No such file or "
     "directory\n", 2},
    {"entree_standard_premiere", doc, "<p:r><b/><d/></p:r>", {"-", "{2}"},
     "arbres diff\xc3\xa9rents\n", "", 1},
    {"entree_standard_seconde", "<r><b/><c/></r>", doc, {"-n", "{2}", "-"},
     "arbres diff\xc3\xa9rents\n", "", 1},
    {"version", "", "", {"--version"},
     "compare_documents_xml " SQUELETTE_XML_VERSION_ATTENDUE "\n", "", 0},
};
// clang-format on

void PrintTo(const cas_paire &c, std::ostream *os) {
    *os << c.nom;
}

// Adds nothing to the base class; it gives the table's rows a suite to be attached to.
class CompareDocuments : public testing::TestWithParam<cas_paire> {};

TEST_P(CompareDocuments, SortieErreurStatut) {
#ifdef COMPARE_ARBRES_XML_EMULATEUR
    // GTEST_SKIP returns from the test, so nothing below runs in such a build.
    GTEST_SKIP() << "compare_documents_xml is a shell script, which runs the "
                    "programs beside it as this machine's own, not under the "
                    "emulator";
#endif
    const cas_paire &c = GetParam();
    // Must outlive the child's run, since its destructor removes the files the program reads.
    dossier_temporaire d;
    // Both files are written for every row, even one whose arguments name neither, because p1 also
    // feeds standard input.
    const std::string p1 = d.ecrit("un.xml", c.doc1);
    const std::string p2 = d.ecrit("deux.xml", c.doc2);
    // Applied to expected texts as well as arguments, so that "{1}:1:9:" in a row matches a
    // message that starts with the real path.
    auto developpe = [&](const std::string &s) {
        return remplace(remplace(remplace(s, "{1}", p1), "{2}", p2), "{d}",
                        d.chemin);
    };
    // The program's path serves both as argv[0] and as the file to execute.
    std::vector<std::string> argv{COMPARE_DOCUMENTS_XML};
    for (const std::string &a : c.args)
        argv.push_back(developpe(a));
    issue i = dans_un_processus([&] {
        // standard input: the first document, for a path -
        int fd = open(p1.c_str(), O_RDONLY);
        // Standard input is the first document whatever the arguments. With "-n {2} -" the tool
        // therefore gets doc2 as its first document and doc1 as its second.
        dup2(fd, STDIN_FILENO);
        // The duplicate on standard input stays open, so the program does not inherit a spare
        // descriptor.
        close(fd);
        // Holds pointers into argv's strings, which must stay unchanged until execv. The cast is
        // there because execv takes non-const pointers, although it does not modify the strings.
        std::vector<char *> v;
        for (const std::string &a : argv)
            v.push_back(const_cast<char *>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        v.push_back(nullptr);
        execv(v[0], v.data());
        // Reached only when execv fails. No row expects 127, so a program that cannot start shows
        // up as a wrong status.
        _exit(127);
    });
    EXPECT_EQ(i, (issue{developpe(c.sortie), developpe(c.erreur), c.statut}));
}

INSTANTIATE_TEST_SUITE_P(Table, CompareDocuments, testing::ValuesIn(cas_paires),
                         [](const testing::TestParamInfo<cas_paire> &i) {
                             // Names each test after its row, as in
                             // Table/CompareDocuments.SortieErreurStatut/egaux, instead of by its
                             // index.
                             return i.param.nom;
                         });

} // namespace
