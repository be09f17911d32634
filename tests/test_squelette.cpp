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
#include <iconv.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs squelette_xml with `args` (after the program's name), the document
// written to the file {f} of `dossier` and given as standard input.  In
// `args` and in the expected texts, {f} stands for that file's path and
// {d} for the directory's.
struct lancement {
    // Held by reference, so the directory must outlive this object. The tests declare the
    // directory first and build the lancement after it.
    const dossier_temporaire &dossier;
    std::string chemin;

    // The file name is fixed, so two objects built on one directory share one file and the later
    // document replaces the earlier. The earlier object must have finished its runs by then, as in
    // Paires, where s1 is complete before the second document is written.
    explicit lancement(const dossier_temporaire &d, const std::string &doc)
        : dossier(d), chemin(d.ecrit("doc.xml", doc)) {}

    // Handles {f} and {d} alone. Other placeholders, such as {c} in the column test, have to be
    // replaced by the caller.
    std::string developpe(std::string s) const {
        return remplace(remplace(s, "{f}", chemin), "{d}", dossier.chemin);
    }

    // Runs the program in a child process and returns its output, errors and status as one issue.
    // The hook avant runs in that child too, so descriptors, limits and alarms it sets leave the
    // test process as it was.
    issue operator()(const std::vector<std::string> &args,
                     const std::function<void()> &avant = {}) const {
        std::vector<std::string> argv{SQUELETTE_XML};
        for (const std::string &a : args)
            argv.push_back(developpe(a));
        return dans_un_processus([&] {
            // The document is on standard input even when args name the file, so a case with no
            // file argument or with - reads the same bytes. Closing fd after dup2 leaves the child
            // with one descriptor on the file instead of two.
            int fd = open(chemin.c_str(), O_RDONLY);
            dup2(fd, STDIN_FILENO);
            close(fd);
            // Called after standard input is in place, so that a hook can replace it, as
            // TubeOctetParOctet does with a pipe. The default argument is an empty function, which
            // tests false here.
            if (avant)
                avant();
            execute(SQUELETTE_XML, argv);
        });
    }
};

struct cas_squelette {
    const char *nom;
    std::string document;
    // What follows the program name; empty means that the document comes from standard input, and
    // messages then call it -.
    std::vector<std::string> args;
    std::string sortie;
    std::string erreur;
    int statut;
};

// Writes the byte order mark FF FE, then each code unit with its low byte first: U+00E9 becomes E9
// 00. A caller that joins several results has to drop the two mark bytes of the later ones, as
// demi_code_utf16_seul does with substr(2).
std::string utf16le(const std::u16string &s) {
    std::string octets = "\xff\xfe";
    for (char16_t c : s) {
        octets += static_cast<char>(c & 0xff);
        octets += static_cast<char>(c >> 8);
    }
    return octets;
}

const std::string usage =
    "usage: squelette_xml [-c] [-e] [-n] [-j N] [--tranche OCTETS] [FICHIER]\n";
// The part of the message after the position, shared by the cases whose document has no root
// element at all: an empty one fails at 1:1, and two line breaks with blanks between them at 3:1.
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
    {"compact", "<a><b><c/></b><d/></a>", {"-c", "{f}"},
     "<a>\n<b>\n<c></c>\n</b>\n<d></d>\n</a>\n", "", 0},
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
    {"uri_avec_accolades", "<a xmlns=\"urn:{x}:y}\"/>", {"-n", "{f}"},
     "<{urn:%7Bx%7D:y%7D}a></{urn:%7Bx%7D:y%7D}a>\n", "", 0},
    {"uri_avec_octets_de_controle",
     "<p:a xmlns:p=\"x&#10;y&#9;z&#13;\x7f\xc3\xa9\"/>", {"-n", "{f}"},
     "<{x%0Ay%09z%0D%7F\xc3\xa9}a></{x%0Ay%09z%0D%7F\xc3\xa9}a>\n", "", 0},
    {"prefixe_non_declare_avec_n", "<a><p:b/></a>", {"-n", "{f}"}, "<a>",
     "squelette_xml: {f}:1:4: pr\xc3\xa9""fixe d'espace de noms non d\xc3\xa9""clar\xc3\xa9\n", 1},

    // Not well-formed: the message, and a skeleton without its root's end.
    {"non_ferme", "<a><b></b>", {"{f}"}, "<a>\n  <b></b>\n",
     "squelette_xml: {f}:1:11: fin du document dans l'élément <a> ouvert ligne 1\n", 1},
    {"mal_imbrique", "<a>\n<b></a></b>", {"{f}"}, "<a>\n  <b>",
     "squelette_xml: {f}:2:6: la balise fermante </a> ne ferme pas l'élément <b> ouvert "
     "ligne 2\n", 1},
    {"contenu_apres_la_racine", "<a></a><b/>", {"{f}"}, "<a>",
     "squelette_xml: {f}:1:8: élément <b> après la fin de l'élément racine <a>\n", 1},
    {"texte_apres_la_racine", "<a></a>x", {"{f}"}, "<a>",
     "squelette_xml: {f}:1:8: texte après la fin de l'élément racine <a>\n", 1},
    {"entite_non_definie", "<a>&x;</a>", {"{f}"}, "<a>",
     "squelette_xml: {f}:1:4: entité « x » non déclarée\n", 1},
    {"document_vide", "", {"{f}"}, "", "squelette_xml: {f}:1:1: " + fin_document, 1},
    {"blancs_seuls", "\n  \n", {"{f}"}, "", "squelette_xml: {f}:3:1: " + fin_document, 1},
    {"codage_inconnu", "<?xml version=\"1.0\" encoding=\"x-pas-un-codage\"?><a/>", {"{f}"}, "",
     "squelette_xml: {f}:1:31: codage « x-pas-un-codage » inconnu, ni d'expat ni d'iconv\n", 1},
    {"attribut_en_double", "<a x=\"1\" x=\"2\"/>", {"{f}"}, "",
     "squelette_xml: {f}:1:10: attribut « x » en double\n", 1},

    // Messages that name the fault, from the bytes at expat's place.
    {"fin_dans_l_element_le_plus_profond", "<a>\n  <b>\n    <c/>\n", {"{f}"},
     "<a>\n  <b>\n    <c></c>\n",
     "squelette_xml: {f}:4:1: fin du document dans l'élément <b> ouvert ligne 2\n", 1},
    {"mal_imbrique_sous_n", "<p:a xmlns:p=\"urn:p\">\n<p:b></p:a>", {"-n", "{f}"},
     "<{urn:p}a>\n  <{urn:p}b>",
     "squelette_xml: {f}:2:8: la balise fermante </p:a> ne ferme pas l'élément <{urn:p}b> "
     "ouvert ligne 2\n", 1},
    {"fin_dans_une_balise", "<a><b x=\"1\"", {"{f}"}, "<a>",
     "squelette_xml: {f}:1:4: fin du document dans la balise <b, dans l'élément <a> ouvert "
     "ligne 1\n", 1},
    {"fin_dans_un_commentaire", "<a>\n<!-- <b/>", {"{f}"}, "<a>",
     "squelette_xml: {f}:2:1: fin du document dans un commentaire, dans l'élément <a> ouvert "
     "ligne 1\n", 1},
    {"fin_dans_un_commentaire_apres_la_racine", "<a/>\n<!-- fin", {"{f}"}, "<a>",
     "squelette_xml: {f}:2:1: fin du document dans un commentaire\n", 1},
    {"fin_dans_une_instruction", "<a><?pi x", {"{f}"}, "<a>",
     "squelette_xml: {f}:1:4: fin du document dans une instruction de traitement, dans "
     "l'élément <a> ouvert ligne 1\n", 1},
    {"fin_dans_cdata", "<a><![CDATA[x", {"{f}"}, "<a>",
     "squelette_xml: {f}:1:14: fin du document dans une section CDATA, dans l'élément <a> "
     "ouvert ligne 1\n", 1},
    {"fin_dans_un_caractere", "<a>\xc3", {"{f}"}, "<a>",
     "squelette_xml: {f}:1:4: fin du document au milieu d'un caractère, dans l'élément <a> "
     "ouvert ligne 1\n", 1},
    {"inferieur_dans_le_texte", "<a>1 < 2</a>", {"{f}"}, "<a>",
     "squelette_xml: {f}:1:7: « < » qui n'ouvre pas de balise : dans le texte, il s'écrit "
     "&lt;\n", 1},
    {"inferieur_dans_un_attribut", "<a x=\"1<2\"/>", {"{f}"}, "",
     "squelette_xml: {f}:1:8: « < » dans une valeur d'attribut, où il s'écrit &lt;\n", 1},
    {"esperluette_dans_le_texte", "<a>A & B</a>", {"{f}"}, "<a>",
     "squelette_xml: {f}:1:7: « & » qui ne commence pas de référence (&nom; ou &#nombre;) : "
     "le caractère s'écrit &amp;\n", 1},
    {"esperluette_dans_un_attribut", "<a href=\"?a=1&b=2\" c='x'/>", {"{f}"}, "",
     "squelette_xml: {f}:1:16: « & » qui ne commence pas de référence (&nom; ou &#nombre;) "
     "dans une valeur d'attribut : le caractère s'y écrit &amp;\n", 1},
    {"esperluette_apres_d_autres_attributs", "<a b='1' c=\"&\"/>", {"{f}"}, "",
     "squelette_xml: {f}:1:14: « & » qui ne commence pas de référence (&nom; ou &#nombre;) "
     "dans une valeur d'attribut : le caractère s'y écrit &amp;\n", 1},
    {"reference_de_caractere_mal_formee", "<a>&#xZZ;</a>", {"{f}"}, "<a>",
     "squelette_xml: {f}:1:7: référence de caractère mal formée, &#nombre; ou "
     "&#xhexadécimal;\n", 1},
    {"valeur_sans_guillemets", "<a x=1/>", {"{f}"}, "",
     "squelette_xml: {f}:1:6: valeur d'attribut sans guillemets : elle s'écrit entre \" ou "
     "'\n", 1},
    {"guillemet_manquant", "<a>\n  <b x=\"1 y=\"2\"/>\n</a>", {"{f}"}, "<a>",
     "squelette_xml: {f}:2:14: « 2 » juste après une valeur d'attribut, où il faut un blanc, "
     "« > » ou « /> » (un guillemet manque ou est de trop)\n", 1},
    {"tirets_dans_un_commentaire", "<a><!-- a -- b --></a>", {"{f}"}, "<a>",
     "squelette_xml: {f}:1:13: « -- » dans un commentaire, où XML l'interdit\n", 1},
    {"fin_de_cdata_dans_le_texte", "<a>x]]>y</a>", {"{f}"}, "<a>",
     "squelette_xml: {f}:1:7: « ]]> » dans le texte, où XML l'interdit : il s'écrit "
     "]]&gt;\n", 1},
    {"attribut_sans_valeur", "<a b></a>", {"{f}"}, "",
     "squelette_xml: {f}:1:5: caractère « > » (U+003E) inattendu ici\n", 1},
    {"nom_de_la_cinquieme_edition", "<a><\xe2\x82\x80/></a>", {"{f}"}, "<a>",
     "squelette_xml: {f}:1:5: caractère « ₀ » (U+2080) inattendu ici\n", 1},
    {"caractere_de_controle", "<a>page\f2</a>", {"{f}"}, "<a>",
     "squelette_xml: {f}:1:8: caractère de contrôle U+000C, interdit en XML\n", 1},
    {"octet_nul", std::string("<a>\0</a>", 8), {"{f}"}, "<a>",
     "squelette_xml: {f}:1:4: caractère de contrôle U+0000, interdit en XML\n", 1},
    {"non_caractere", "<a>\xef\xbf\xbe</a>", {"{f}"}, "<a>",
     "squelette_xml: {f}:1:4: caractère U+FFFE, interdit en XML\n", 1},
    {"latin1_sans_declaration", "<a>\ncaf\xe9</a>", {"{f}"}, "<a>",
     "squelette_xml: {f}:2:4: octets qui ne sont pas de l'UTF-8, à partir de 0xE9 : un "
     "document dans un autre codage le déclare, <?xml version=\"1.0\" "
     "encoding=\"...\"?>\n", 1},
    {"hors_ascii_declare", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>\xe9</a>",
     {"{f}"}, "<a>",
     "squelette_xml: {f}:1:45: octet 0xE9, qui n'est pas de l'ASCII (codage déclaré "
     "« US-ASCII »)\n", 1},
    // a low half with no high half before it, which every expat refuses (a
    // high half followed by a character that is not a low half, expat
    // 2.5.0-1+deb12u5 refuses and 2.5.0-1+deb12u2 takes)
    {"demi_code_utf16_seul", utf16le(u"<a>") + std::string("\x00\xdc", 2) + utf16le(u"</a>").substr(2),
     {"{f}"}, "<a>",
     "squelette_xml: {f}:1:5: demi-code d'indirection seul, qui n'est pas de l'UTF-16\n", 1},
    {"mal_imbrique_en_utf16",
     utf16le(u"<\u00e9>\n<b></\u00e9>"), {"{f}"}, "<\xc3\xa9>\n  <b>",
     "squelette_xml: {f}:2:6: la balise fermante </é> ne ferme pas l'élément <b> ouvert "
     "ligne 2\n", 1},
    {"entite_d_attribut_non_declaree", "<a>\n<b x=\"&amp;&z;\"/></a>", {"{f}"}, "<a>",
     "squelette_xml: {f}:2:1: entité « z » non déclarée, dans une valeur d'attribut\n", 1},
    {"entite_non_declaree_dans_une_entite", "<!DOCTYPE a [<!ENTITY e \"&u;\">]><a>&e;</a>",
     {"{f}"}, "<a>",
     "squelette_xml: {f}:1:36: entité non déclarée dans le texte de l'entité « e »\n", 1},
    {"entite_recursive", "<!DOCTYPE a [<!ENTITY e \"x&e;\">]><a>&e;</a>", {"{f}"}, "<a>",
     "squelette_xml: {f}:1:37: référence récursive à l'entité « e »\n", 1},

    // The internal subset read whole; entities whose declaration is not read.
    {"entite_parametre_interne",
     "<!DOCTYPE a [<!ENTITY % pe \"<!ENTITY e '<b/>'>\"> %pe;]><a>&e;</a>", {"{f}"},
     "<a>\n  <b></b>\n</a>\n", "", 0},
    {"entite_parametre_dans_une_declaration",
     "<!DOCTYPE a [<!ENTITY % t \"'<c/>'\"><!ENTITY e %t;>]><a>&e;</a>", {"{f}"}, "",
     "squelette_xml: {f}:1:47: référence à une entité paramètre dans une déclaration du "
     "sous-ensemble interne, où XML l'interdit\n", 1},
    {"entite_parametre_interne_autonome",
     "<?xml version=\"1.0\" standalone=\"yes\"?><!DOCTYPE a [<!ENTITY % pe "
     "\"<!ENTITY e '<b/>'>\"> %pe;]><a>&e;</a>", {"{f}"}, "<a>",
     "squelette_xml: {f}:1:97: entité « e » déclarée dans une entité paramètre, ce qu'un "
     "document autonome (standalone=\"yes\") n'admet pas\n", 1},
    {"entite_non_declaree_apres_entite_parametre",
     "<!DOCTYPE a [<!ENTITY % pe \"<!ENTITY e 'x'>\"> %pe;]><a>&zz;<b/></a>", {"{f}"},
     "<a>\n  <b></b>\n</a>\n", "", 0},
    {"entite_apres_une_entite_parametre_non_lue",
     "<!DOCTYPE a [<!ENTITY % p SYSTEM \"p.ent\"> %p; <!ENTITY e \"<b/>\">]><a>&e;</a>",
     {"{f}"}, "<a>",
     "squelette_xml: {f}:1:70: entité « e » non déclarée dans ce qui est lu de la DTD (ni la "
     "DTD externe ni les entités paramètres externes ne sont lues ; avec -e, elle serait "
     "prise pour du texte)\n", 1},
    {"entite_de_la_dtd_externe_avec_e", "<!DOCTYPE a SYSTEM \"a.dtd\"><a>&nbsp;<b/>&x;</a>",
     {"-e", "{f}"}, "<a>\n  <b></b>\n</a>\n", "", 0},
    {"entite_sans_dtd_avec_e", "<a>&nbsp;</a>", {"-e", "{f}"}, "<a>",
     "squelette_xml: {f}:1:4: entité « nbsp » non déclarée\n", 1},
    {"entite_autonome_avec_dtd_externe",
     "<?xml version=\"1.0\" standalone=\"yes\"?>\n<!DOCTYPE a SYSTEM \"a.dtd\"><a>&x;</a>",
     {"-e", "{f}"}, "<a>",
     "squelette_xml: {f}:2:31: entité « x » non déclarée dans le document, qui se dit "
     "autonome (standalone=\"yes\")\n", 1},
    {"xhtml_strict",
     "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
     "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n<html><p>caf&eacute;&nbsp;"
     "&mdash; 3&nbsp;&euro;<br/></p></html>", {"{f}"},
     "<html>\n  <p>\n    <br></br>\n  </p>\n</html>\n", "", 0},
    {"xhtml_par_son_systeme",
     "<!DOCTYPE html SYSTEM \"http://www.w3.org/TR/xhtml11/xhtml11.dtd\"><html>&hellip;</html>",
     {"{f}"}, "<html></html>\n", "", 0},
    {"xhtml_entite_inconnue",
     "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" \"x.dtd\">\n"
     "<html>&nbsp;&foo;</html>", {"{f}"}, "<html>",
     "squelette_xml: {f}:2:13: entité « foo », que ni le document ni la DTD XHTML 1.0 "
     "Transitional ne déclarent (avec -e, elle serait prise pour du texte)\n", 1},
    {"docbook",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE book PUBLIC \"-//OASIS//DTD DocBook XML V4.5//EN\" "
     "\"http://www.oasis-open.org/docbook/xml/4.5/docbookx.dtd\">\n"
     "<book><title>&copy; 2026&mdash;&hellip;</title><para>&rarr;&nbsp;x</para></book>",
     {"{f}"}, "<book>\n  <title></title>\n  <para></para>\n</book>\n", "", 0},
    {"docbook_4_1_2_entite_du_document",
     "<!DOCTYPE article PUBLIC \"-//OASIS//DTD DocBook XML V4.1.2//EN\" \"d.dtd\" "
     "[<!ENTITY moi \"<author/>\">]><article>&moi;&eacute;</article>", {"{f}"},
     "<article>\n  <author></author>\n</article>\n", "", 0},
    {"mathml", "<!DOCTYPE math PUBLIC \"-//W3C//DTD MathML 2.0//EN\" \"m.dtd\">"
     "<math><mi>&alpha;</mi><mo>&InvisibleTimes;</mo></math>", {"{f}"},
     "<math>\n  <mi></mi>\n  <mo></mo>\n</math>\n", "", 0},

    // Encodings from iconv.
    {"windows_1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
     "<caf\xe9 t=\"\x80 \x93\x94\"><\x9c\x75vre/></caf\xe9>", {"{f}"},
     "<café>\n  <œuvre></œuvre>\n</café>\n", "", 0},
    {"koi8_r_alias_en_minuscules", "<?xml version='1.0' encoding='koi8-r'?><\xd2\xcf\xd7/>",
     {"{f}"}, "<ров></ров>\n", "", 0},
    {"shift_jis", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>"
     "<\x93\xfa\x96\x7b>\x8c\xea\x5c<\x83\x5c/></\x93\xfa\x96\x7b>", {"{f}"},
     "<日本>\n  <ソ></ソ>\n</日本>\n", "", 0},
    {"euc_jp_trois_octets", "<?xml version=\"1.0\" encoding=\"EUC-JP\"?>"
     "<a>\x8f\xb0\xa1<\xc6\xfc/></a>", {"{f}"}, "<a>\n  <日></日>\n</a>\n", "", 0},
    {"octet_invalide_windows_1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
     "<a>\x81</a>", {"{f}"}, "<a>",
     "squelette_xml: {f}:2:4: octet 0x81, qui n'est pas un caractère en codage "
     "« windows-1252 »\n", 1},
    {"sequence_invalide_shift_jis", "<?xml version=\"1.0\" encoding=\"SHIFT_JIS\"?>\n"
     "<a>\x82 </a>", {"{f}"}, "<a>",
     "squelette_xml: {f}:2:4: octets à partir de 0x82 qui ne sont pas un caractère en "
     "codage « SHIFT_JIS »\n", 1},

    // Files, standard input, the command line.
    {"entree_standard", "<a><b/></a>", {}, "<a>\n  <b></b>\n</a>\n", "", 0},
    {"tiret_entree_standard", "<a/>", {"-"}, "<a></a>\n", "", 0},
    {"erreur_sur_l_entree_standard", "<a>", {}, "<a>",
     "squelette_xml: -:1:4: fin du document dans l'élément <a> ouvert ligne 1\n", 1},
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
    {"j_nul", "<a/>", {"-j", "0", "{f}"}, "",
     "squelette_xml: valeur invalide pour -j : 0\n" + usage, 1},
    {"j_trop_grand", "<a/>", {"-j257", "{f}"}, "",
     "squelette_xml: valeur invalide pour -j : 257\n" + usage, 1},
    {"j_sans_valeur", "<a/>", {"-j"}, "",
     "squelette_xml: valeur manquante pour -j\n" + usage, 1},
    {"tranche_non_numerique", "<a/>", {"--tranche=4k", "{f}"}, "",
     "squelette_xml: valeur invalide pour --tranche : 4k\n" + usage, 1},
    {"tranche_inconnue", "<a/>", {"--tranches", "16", "{f}"}, "",
     "squelette_xml: option inconnue : --tranches\n" + usage, 1},
    {"j_et_tranche_colles", "<a><b/></a>", {"-j2", "--tranche=3", "{f}"},
     "<a>\n  <b></b>\n</a>\n", "", 0},
    {"version", "", {"--version"},
     "squelette_xml " SQUELETTE_XML_VERSION_ATTENDUE " (expat " EXPAT_VERSION_ATTENDUE ")\n",
     "", 0},
};
// clang-format on

void PrintTo(const cas_squelette &c, std::ostream *os) {
    *os << c.nom;
}

// Holds no state of its own. It ties the two parameterised tests below to one table, so each row
// is run by both.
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
        // The version row also ends with status 0, but its output starts with a letter and is no
        // document, hence the condition on the first character.
        std::string p = d.ecrit("s", i.sortie);
        EXPECT_EQ(lance({COMPARE_ARBRES_XML, p, p}),
                  (issue{texte::egaux, texte::lus(p, p), 0}));
    }
}

// The same table, read by one parser and by four in pieces of 16 bytes:
// the same output, messages and status, byte for byte.
TEST_P(Squelette, UnOuQuatreAnalyseurs) {
    const cas_squelette &c = GetParam();
    dossier_temporaire d;
    lancement l(d, c.document);
    // The expected result comes from the table, not from a first run, so both settings are held to
    // the same bytes and cannot agree on a wrong answer.
    const issue attendue{l.developpe(c.sortie), l.developpe(c.erreur),
                         c.statut};
    for (const std::vector<std::string> &avant :
         {std::vector<std::string>{"-j", "1"},
          std::vector<std::string>{"-j", "4", "--tranche", "16"}}) {
        std::vector<std::string> args = avant;
        // These options go before those of the row, because a row may hold -- and what comes after
        // it is a file name: fin_des_options becomes -j 1 -- -n. A row with its own -j then gives
        // the option a second time.
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(l(args), attendue) << avant[1];
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Squelette, testing::ValuesIn(cas_squelettes),
                         [](const testing::TestParamInfo<cas_squelette> &i) {
                             // googletest accepts letters, digits and underscores here and
                             // requires the names to be unique, so a new row needs a fresh nom of
                             // that form.
                             return i.param.nom;
                         });

TEST(SquelettePetites, AideSurLaSortieStandard) {
    dossier_temporaire d;
    for (const char *option : {"-h", "--help"}) {
        issue i = lancement(d, "")({option});
        EXPECT_EQ(i.statut, 0);
        EXPECT_EQ(i.erreur, "");
        // Compares just the start of the help, so the text after the usage line can change freely.
        // An output shorter than usage gives a shorter string and fails without going out of
        // bounds.
        EXPECT_EQ(i.sortie.substr(0, usage.size()), usage);
    }
}

TEST(SquelettePetites, SortiePleine) {
    dossier_temporaire d;
    issue i = lancement(d, "<a><b/></a>")({"{f}"}, [] {
        // Every write to /dev/full fails with ENOSPC on Linux, so the program meets a full disk
        // with no disk to fill. This takes the place of the standard output that would be
        // captured, which is why the expected output is empty.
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

// A malformed document with standard output on /dev/full: one message, for
// the fault met first.  A small skeleton is still in the buffer when expat
// stops on the document's fault, which is the one told; a skeleton larger
// than the buffer fails to be written before expat reaches the fault, and
// the reading stops there.
TEST(SquelettePetites, SortiePleineEtDocumentMalForme) {
    // The literal is cut after \xa9 because the next letter, c, is a hexadecimal digit and would
    // be taken into the escape.
    const std::string ecriture =
        "squelette_xml: \xc3\xa9"
        "criture impossible sur la sortie standard : No space left on device\n";
    // Each b element becomes a line of 10 bytes, two of them indentation. The second document
    // therefore asks for about 200,000 bytes of skeleton before its wrong closing tag is reached,
    // while the first needs less than 20.
    const struct {
        std::string document, erreur;
    } cas[] = {
        {"<a><b></a>",
         "squelette_xml: {f}:1:9: la balise fermante </a> ne "
         "ferme pas l'\xc3\xa9l\xc3\xa9ment <b> ouvert ligne 1\n"},
        {"<a>" + repete("<b/>", 20000) + "</c>", ecriture},
    };
    for (const auto &c : cas) {
        dossier_temporaire d;
        lancement l(d, c.document);
        issue i = l({"{f}"}, [] {
            int fd = open("/dev/full", O_WRONLY);
            dup2(fd, STDOUT_FILENO);
            close(fd);
        });
        EXPECT_EQ(i, (issue{"", l.developpe(c.erreur), 1}))
            << c.document.substr(0, 20);
    }
}

// A reader that has gone: SIGPIPE ends the program, as it does the tool.
TEST(SquelettePetites, TubeSansLecteur) {
    dossier_temporaire d;
    issue i =
        lancement(d, "<a>" + repete("<b/>", 100000) + "</a>")({"{f}"}, [] {
            int tube[2];
            // Status 126 sets a failed set-up apart from the status expected below, 128 plus the
            // signal number: SIGPIPE is 13, so 141.
            if (pipe(tube) != 0)
                _exit(126);
            // Once this read end is closed the pipe has no reader, since it was made in this very
            // process. The next write then raises SIGPIPE, whose default action ends the program.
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
    // The root ends at byte 4 and the letter W right after it is the fault, so it arrives during
    // the slow part. The 70,000 elements bring the document to 280,019 bytes, more than one large
    // write.
    const std::string doc = "<a/>W#<a><a>=a><a>" + repete("<b/>", 70000) + "<";
    dossier_temporaire d;
    lancement l(d, doc);
    issue du_fichier = l({"{f}"});
    EXPECT_EQ(du_fichier.statut, 1);
    issue du_tube = l({}, [&doc] {
        int tube[2];
        if (pipe(tube) != 0)
            _exit(126);
        // The child of this fork is the writer, and the parent goes on to become the program under
        // test. Writer and reader have to run at the same time, since the document can be larger
        // than what a pipe holds.
        if (fork() == 0) {
            // The writer must not keep a read end open: if the program stops early at the fault,
            // the writes then fail or raise SIGPIPE instead of blocking for ever.
            close(tube[0]);
            // the first bytes one at a time, the reader waiting for each
            for (size_t i = 0; i < doc.size(); i += i < 30 ? 1 : 65536) {
                // Same bounds as the loop step: single bytes for i from 0 to 29, then blocks of
                // 65,536 from offset 30. Five blocks follow, the last cut to the 17,845 bytes
                // left.
                size_t n = i < 30 ? 1 : std::min<size_t>(65536, doc.size() - i);
                if (write(tube[1], doc.data() + i, n) < 0)
                    _exit(1);
                // The pause gives the reader time to take each byte before the next one comes;
                // thirty pauses of 2 ms add about 60 ms.
                if (i < 30)
                    usleep(2000);
            }
            // Leaves without running exit handlers or flushing stdio buffers copied from the
            // parent by fork.
            _exit(0);
        }
        // The reader sees the end of input when no write end is left, so its own copy has to go.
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
    // The file exists and is well-formed, so opening it would succeed and change the result. The
    // refusal expected below therefore comes from the program, not from a missing file.
    d.ecrit("secret.xml", "<secret>SECRET</secret>");
    for (const std::string &systeme :
         {std::string("secret.xml"), "file://" + d.chemin + "/secret.xml"}) {
        lancement l(d, "<!DOCTYPE a [<!ENTITY x SYSTEM \"" + systeme +
                           "\">]>\n<a>&x;</a>");
        EXPECT_EQ(l({"{f}"}),
                  (issue{"<a>",
                         l.developpe("squelette_xml: {f}:2:4: entité externe "
                                     "« x » refusée : seul le document "
                                     "est lu\n"),
                         1}));
    }
}

TEST(SquelettePetites, DtdExterneEtEntitesParametresNonLues) {
    dossier_temporaire d;
    // If this declaration were read, the reference to y would be accepted and a secret element
    // would appear in the skeleton. The two documents that do not use y succeed, so leaving the
    // DTD unread is no error by itself.
    d.ecrit("d.dtd", "<!ENTITY y \"<secret/>\">");
    const std::string non_lue =
        "squelette_xml: {f}:1:{c}: entité « y » non déclarée dans ce qui est "
        "lu de la DTD (ni la DTD externe ni les entités paramètres externes "
        "ne sont lues ; avec -e, elle serait prise pour du texte)\n";
    struct {
        // The columns are those of the ampersand. In the first failing document the type
        // declaration takes 27 bytes and the root's tag 3, so it stands at 31; in the second they
        // take 47 and 3, so 51.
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
// AddressSanitizer), with ten seconds to spare (a minute under an
// emulator, which took more than ten for s390x on two busy cores).  What
// was written before is a prefix of the skeleton: where expat stops
// depends on its version (2.5.0-1+deb12u5 expands some 10 MB first,
// deb12u6 refuses the reference before it opens it).
TEST(SquelettePetites, MilliardDeRires) {
#ifdef COMPARE_ARBRES_XML_EMULATEUR
    constexpr unsigned delai = 60;
#else
    constexpr unsigned delai = 10;
#endif
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE a [\n"
                      "<!ENTITY e0 \"<b/>\">\n";
    // Each entity holds ten references to the one before: e1 stands for 10 elements, e2 for 100,
    // and so on up to e9 for 10^9, from a document of well under 1 KB.
    for (int i = 1; i <= 9; ++i)
        doc += "<!ENTITY e" + std::to_string(i) + " \"" +
               repete("&e" + std::to_string(i - 1) + ";", 10) + "\">\n";
    doc += "]>\n<a>&e9;</a>\n";
    dossier_temporaire d;
    issue i = lancement(d, doc)({"{f}"}, [] {
#ifndef ANALYSEUR_XML_AVEC_ASAN // which needs more address space than that
        // Soft and hard limits are the same 67,108,864 bytes. They survive exec, so an expansion
        // kept in memory would fail to allocate instead of filling the machine.
        rlimit r{size_t{64} << 20, size_t{64} << 20};
        setrlimit(RLIMIT_AS, &r);
#endif
        // A pending alarm survives exec as well. If it goes off, SIGALRM ends the program and the
        // status is no longer 1, so a slow run fails the test instead of hanging it.
        alarm(delai);
    });
    EXPECT_EQ(i.statut, 1);
    // The search starts at 15, the length of the program name with its colon and space, and so
    // finds the colon after the position. What lies between, path, line and column, is left out of
    // the comparison because expat's stopping place varies.
    EXPECT_EQ(i.erreur.substr(i.erreur.find(": ", 15)),
              ": expansion des entit\xc3\xa9s au-del\xc3\xa0 de la limite "
              "d'amplification\n");
    // Each child line is 10 bytes, so size / 10 + 1 lines are enough for the prefix taken below.
    // For an output of 47 bytes, 5 lines and the first line of 4 bytes make 54.
    const std::string squelette =
        "<a>\n" + repete("  <b></b>\n", i.sortie.size() / 10 + 1);
    EXPECT_EQ(i.sortie, squelette.substr(0, i.sortie.size()));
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
         [] {
             // Two spaces a level up to 16: level 3 gets 6, level 8 and deeper levels get 16.
             auto indente = [](size_t k) {
                 return std::string(std::min(2 * k, size_t{16}), ' ');
             };
             std::string s;
             // Writes the n - 1 outer opening tags; the deepest element has no child and keeps
             // both tags on one line. For n = 3 this loop does levels 0 and 1, the statement after
             // it level 2, and the last loop levels 1 and 0.
             for (size_t k = 0; k + 1 < n; ++k)
                 s += indente(k) + "<a>\n";
             s += indente(n - 1) + "<a></a>\n";
             // The condition compares k before decreasing it, so the body runs from n - 2 down to
             // 0 and does not see the value that the unsigned counter wraps to at the end.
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
        // EXPECT_TRUE keeps a failure message short: EXPECT_EQ would print both strings, many
        // megabytes each.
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
    // Gives -n to both runs. With it a changed prefix bound to the same URI keeps the pair equal;
    // without it the same change makes the pair differ.
    bool n;
    bool egaux;
};

// The rows of paires edit this text by exact substrings. After a change here, check that each
// remplace still finds its text: with no match the pair would be the reference against itself, and
// a row expecting equality would pass without testing anything.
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
    // Exit statuses are not negative, so the sum is 0 when both runs succeed and in no other case.
    // Without this stop a truncated skeleton would reach the comparison and blur the cause of the
    // failure.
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
    // Five ways to fail: an element or text after the root, an unclosed element, an undefined
    // entity, and an empty document, whose skeleton is empty too.
    for (const char *doc :
         {"<a></a><b/>", "<a><b/></a>x", "<a><b/><c>", "<a>&x;</a>", ""}) {
        SCOPED_TRACE(doc);
        issue s = lancement(d, doc)({"{f}"});
        EXPECT_EQ(s.statut, 1);
        std::string p = d.ecrit("s", s.sortie);
        issue i = lance({COMPARE_ARBRES_XML, p, p});
        // The tool's error text depends on where the skeleton breaks off, so it is not compared.
        // What counts is the failing status and the absence of a verdict.
        EXPECT_EQ(i.statut, 1);
        EXPECT_EQ(i.sortie, "");
    }
}

} // namespace

namespace {

// iconv's conversion of `octets` from `codage` to UTF-8, byte by byte when
// `un_a_un` (as the map that expat is given reads them); false when iconv
// does not know the encoding or refuses a byte.
bool par_iconv(const char *codage, const std::string &octets, bool un_a_un,
               std::string &utf8) {
    // The target encoding comes first in iconv_open. A failure is reported as the value -1 cast to
    // iconv_t, not as a null pointer, and utf8 is then left untouched.
    iconv_t cd = iconv_open("UTF-8", codage);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    utf8.clear();
    bool ok = true;
    // Either one byte or the whole string a round. With an empty string the step can be 0, but the
    // loop does not run and the result is true with an empty utf8.
    size_t pas = un_a_un ? 1 : octets.size();
    for (size_t i = 0; ok && i < octets.size(); i += pas) {
        std::string entree = octets.substr(i, pas);
        char *e = entree.data();
        size_t reste = entree.size();
        char sortie[4096];
        char *o = sortie;
        size_t place = sizeof sortie;
        // Puts the converter back in its initial state, so a byte is read without regard to the
        // one before it.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // The second call has no input and flushes what the converter holds back, such as a letter
        // that waits for a combining mark. Input that is invalid or cut short, and output past
        // 4,096 bytes for one piece, all make the result false.
        ok = iconv(cd, &e, &reste, &o, &place) != static_cast<size_t>(-1) &&
             iconv(cd, nullptr, nullptr, &o, &place) != static_cast<size_t>(-1);
        utf8.append(sortie, static_cast<size_t>(o - sortie));
    }
    iconv_close(cd);
    return ok;
}

// A namespace URI as -n writes it.
std::string uri_ecrite(const std::string &utf8) {
    // Escapes control bytes, the space and the delimiters of a name written with braces, plus the
    // percent sign so that an escape cannot be confused with URI text. A space gives %20, an
    // opening brace %7B; bytes from 0x80 up pass unchanged.
    std::string s;
    // unsigned char matters here: with a signed char the bytes from 0x80 up would be negative,
    // pass the test c <= 0x20 and be escaped.
    for (unsigned char c : utf8) {
        if (c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == '%' ||
            c == '{' || c == '}') {
            char e[4];
            snprintf(e, sizeof e, "%%%02X", c);
            s += e;
        } else {
            s += static_cast<char>(c);
        }
    }
    return s;
}

// A name added here must be known to iconv and must keep the ASCII bytes in place, since the test
// below writes the XML declaration and the tags as plain ASCII.
const char *const codages_d_un_octet[] = {
    "windows-1250", "windows-1251", "windows-1252", "windows-1253",
    "windows-1254", "windows-1255", "windows-1256", "windows-1257",
    "windows-1258", "ISO-8859-2",   "ISO-8859-3",   "ISO-8859-4",
    "ISO-8859-5",   "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",
    "ISO-8859-9",   "ISO-8859-10",  "ISO-8859-13",  "ISO-8859-14",
    "ISO-8859-15",  "ISO-8859-16",  "KOI8-R",       "KOI8-U",
    "IBM437",       "IBM850",       "IBM852",       "IBM855",
    "IBM866",       "macintosh",    "MacCyrillic",  "TIS-620",
    "latin1",       "cp1252",
};

} // namespace

// Every byte of each encoding of one byte a character, through a namespace
// URI that -n writes whole: the byte that iconv reads as a character is
// that character, and each byte that iconv refuses is refused with the
// message that names it.
TEST(SquelettePetites, CodagesDUnOctetOctetParOctetContreIconv) {
    dossier_temporaire d;
    for (const char *codage : codages_d_un_octet) {
        SCOPED_TRACE(codage);
        std::string valides;
        std::vector<unsigned char> refuses;
        // Sorts the bytes from 0x20 to 0xFF into those iconv accepts and those it refuses. The
        // quote would close the attribute value, and the ampersand and less-than sign are markup
        // there, so they are left out, as is 0x7F.
        for (unsigned b = 0x20; b < 0x100; ++b) {
            std::string u;
            if (b == '"' || b == '&' || b == '<' || b == 0x7f)
                continue;
            if (par_iconv(codage, std::string(1, static_cast<char>(b)), true,
                          u))
                valides += static_cast<char>(b);
            else
                refuses.push_back(static_cast<unsigned char>(b));
        }
        std::string attendue;
        if (!par_iconv(codage, valides, true, attendue)) {
            ADD_FAILURE() << "iconv does not know " << codage;
            continue;
        }
        const std::string entete =
            std::string("<?xml version=\"1.0\" encoding=\"") + codage +
            "\"?>\n";
        // One document carries all accepted bytes at once in the URI, and -n prints that URI, so
        // the whole map is compared in a single run.
        lancement l(d, entete + "<p:a xmlns:p=\"" + valides + "\"/>");
        // (built piecewise: g++ 12 warns on "{" + string + "}a", wrongly)
        std::string nom = "{";
        nom += uri_ecrite(attendue);
        nom += "}a";
        EXPECT_EQ(l({"-n", "{f}"}),
                  (issue{"<" + nom + "></" + nom + ">\n", "", 0}));
        for (unsigned char b : refuses) {
            // Reuses the file of l, which has already run. The byte stands at 2:4, after the
            // declaration's line and the root's 3-byte tag.
            lancement r(d, entete + "<a>" +
                               std::string(1, static_cast<char>(b)) + "</a>");
            char octet[8];
            snprintf(octet, sizeof octet, "0x%02X", b);
            EXPECT_EQ(r({"{f}"}),
                      (issue{"<a>",
                             r.developpe(std::string("squelette_xml: {f}:2:4: "
                                                     "octet ") +
                                         octet +
                                         ", qui n'est pas un caractère en "
                                         "codage « " +
                                         codage + " »\n"),
                             1}));
        }
    }
}

// Documents of the encodings of several bytes, as such a feed or page is
// written: the skeleton of the document converted by iconv from UTF-8 is
// the skeleton of the UTF-8 one.
TEST(SquelettePetites, CodagesDePlusieursOctetsContreIconv) {
    // The {c} is replaced by the encoding name in the loop below. Element names are in Japanese as
    // well as the text, so the converted bytes show in the skeleton. ソ is 0x83 0x5C in Shift_JIS,
    // and its second byte is also the ASCII backslash, so bytes cannot be read one by one.
    const std::string japonais =
        "<?xml version=\"1.0\" encoding=\"{c}\"?>\n<rss version=\"2.0\">"
        "<チャンネル><題名>ニュース：東京の天気</題名><項目 番号=\"1\">"
        "<説明>晴れのち曇り、気温は２０度。ソフトウェア表示</説明></項目>"
        "</チャンネル></rss>\n";
    const std::string coreen =
        "<?xml version=\"1.0\" encoding=\"{c}\"?>\n<문서><제목>서울의 "
        "날씨</제목><본문 종류=\"소식\">맑음, 기온 20도</본문></문서>\n";
    const std::string chinois_simplifie =
        "<?xml version=\"1.0\" encoding=\"{c}\"?>\n<文档><标题>北京天气"
        "</标题><正文 类别=\"新闻\">晴，气温二十度</正文></文档>\n";
    // BIG5 and EUC-TW are encodings of traditional characters, which is why they get a text of
    // their own instead of the simplified one used for GB2312.
    const std::string chinois_traditionnel =
        "<?xml version=\"1.0\" encoding=\"{c}\"?>\n<文件><標題>臺北天氣"
        "</標題><內文 類別=\"新聞\">晴，氣溫二十度</內文></文件>\n";
    const struct {
        const char *codage;
        const std::string &document;
    } cas[] = {
        {"Shift_JIS", japonais},
        {"CP932", japonais},
        {"EUC-JP", japonais},
        {"EUC-KR", coreen},
        {"CP949", coreen},
        {"GB2312", chinois_simplifie},
        {"GBK", chinois_simplifie},
        {"CP936", chinois_simplifie},
        {"BIG5", chinois_traditionnel},
        {"EUC-TW", chinois_traditionnel},
        {"utf8", japonais},
    };
    dossier_temporaire d;
    for (const auto &c : cas) {
        SCOPED_TRACE(c.codage);
        std::string utf8 = remplace(c.document, "{c}", c.codage);
        iconv_t cd = iconv_open(c.codage, "UTF-8");
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            ADD_FAILURE() << "iconv does not know " << c.codage;
            continue;
        }
        // Four output bytes for each UTF-8 byte are more than these encodings need; a lack of room
        // would make iconv return -1 and stop the test at the assertion.
        std::string converti(utf8.size() * 4, '\0');
        char *e = utf8.data();
        size_t reste = utf8.size();
        char *o = converti.data();
        size_t place = converti.size();
        // Also stops the test on a character that the target encoding lacks, so a sample text must
        // use characters common to all the encodings it is paired with.
        ASSERT_NE(iconv(cd, &e, &reste, &o, &place), static_cast<size_t>(-1));
        iconv_close(cd);
        converti.resize(converti.size() - place);
        // The reference run reads the text before conversion, with its declaration changed to
        // UTF-8 to match its bytes. The file is then overwritten by the converted document.
        issue reference = lancement(
            d, remplace(utf8, "encoding=\"" + std::string(c.codage) + "\"",
                        "encoding=\"UTF-8\""))({"{f}"});
        ASSERT_EQ(reference.statut, 0) << reference;
        EXPECT_EQ(lancement(d, converti)({"{f}"}), reference);
    }
}

#ifdef __GLIBC__
// The encodings expat cannot take, as the GNU C library's iconv has them:
// each refused with the reason.
TEST(SquelettePetites, CodagesRefuses) {
    const struct {
        const char *codage;
        const char *raison;
    } cas[] = {
        {"GB18030", "qu'expat ne peut pas lire : la longueur des séquences qui "
                    "commencent par l'octet 0x81 n'y suit pas de ce premier "
                    "octet"},
        {"ISO-2022-JP", "à états, qu'expat ne peut pas lire : une séquence qui "
                        "commence par l'octet 0x1B y change le sens des octets "
                        "qui la suivent"},
        {"ISO-2022-KR", "à états, qu'expat ne peut pas lire : une séquence qui "
                        "commence par l'octet 0x0E y change le sens des octets "
                        "qui la suivent"},
        {"UTF-7", "qu'expat ne peut pas lire : l'octet 0x2B n'y est pas le "
                  "caractère « + »"},
        {"UTF-32", "qu'expat ne peut pas lire : l'octet 0x21 n'y est pas le "
                   "caractère « ! »"},
        {"UCS-2", "qu'expat ne peut pas lire : l'octet 0x21 n'y est pas le "
                  "caractère « ! »"},
        {"IBM037", "qu'expat ne peut pas lire : l'octet 0x21 n'y est pas le "
                   "caractère « ! »"},
    };
    dossier_temporaire d;
    for (const auto &c : cas) {
        SCOPED_TRACE(c.codage);
        // The document is plain ASCII for all rows, since the name in the declaration is what gets
        // refused. That name starts at column 31, after 30 bytes of declaration, and no root has
        // been read, so the output is empty.
        lancement l(d, std::string("<?xml version=\"1.0\" encoding=\"") +
                           c.codage + "\"?><a/>");
        EXPECT_EQ(l({"{f}"}),
                  (issue{"",
                         l.developpe(std::string("squelette_xml: {f}:1:31: "
                                                 "codage « ") +
                                     c.codage + " » " + c.raison + "\n"),
                         1}));
    }
}
#endif

// The external subset and an external parameter entity are never opened:
// here they name a pipe that nothing writes to, which opening would wait on
// for ever.
TEST(SquelettePetites, DtdExterneJamaisOuverte) {
    dossier_temporaire d;
    std::string tube = d.chemin + "/tube.dtd";
    // Opening a FIFO for reading blocks until some process opens it for writing, and none does
    // here. The assertion matters: without the pipe, an attempt to open it would not block and the
    // test would prove nothing.
    ASSERT_EQ(mkfifo(tube.c_str(), 0600), 0);
    // The pipe is named in three ways: as the external subset, as that and an external parameter
    // entity, and as the system identifier beside a public one.
    for (const std::string &doc :
         {"<!DOCTYPE a SYSTEM \"" + tube + "\"><a><b/></a>",
          "<!DOCTYPE a SYSTEM \"" + tube + "\" [<!ENTITY % p SYSTEM \"" + tube +
              "\"> %p;]><a><b/></a>",
          "<!DOCTYPE a PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"file://" +
              tube + "\"><a><b/></a>"}) {
        SCOPED_TRACE(doc);
        // Turns a blocked open into a failure: after ten seconds SIGALRM ends the program, and the
        // status is then not 0.
        issue i = lancement(d, doc)({"{f}"}, [] { alarm(10); });
        EXPECT_EQ(i, (issue{"<a>\n  <b></b>\n</a>\n", "", 0}));
    }
}
