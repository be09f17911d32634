// SPDX-License-Identifier: MIT
// squelette_xml: reads an XML document with expat and writes its element
// skeleton in compare_arbres_xml's tag language, `<nom>` where an element
// starts and `</nom>` where it ends, nothing else of the document.
//
// One loop reads the document in large blocks into expat's own buffer
// (XML_GetBuffer, read, XML_ParseBuffer); a start and an end handler write
// the tags to one output buffer, flushed with write(2).  Nothing of the
// document is kept here but the depth and the root's tag: expat holds the
// names of the open elements, which it hands back to the end handler.
//
// The root's closing tag is written only once expat has read the whole
// document without error: whatever is written before an error or a kill is
// then a skeleton without its last tag, which compare_arbres_xml rejects,
// never a complete skeleton of a document that was not well-formed.
//
// Nothing but the document is ever read.  The internal DTD subset is read
// whole, its parameter entities expanded where they are referenced; the
// external subset and external parameter entities are handed to a handler
// that reads nothing (expat itself opens no file), and external general
// entities to one that fails.  An entity reference in content whose
// declaration was therefore not read stops the reading with an error, since
// it may stand for elements, unless the document's DTD is one known to
// declare that entity for text (squelette_entites.h) or -e says to take
// every such entity for text.  Expat's limits on entity amplification stay
// as expat sets them.
//
// Encodings that expat does not know come from iconv (squelette_codages.h);
// the messages name the fault (squelette_messages.h), for which the start
// handler keeps the open elements' names and lines.
//
// A large regular file may be read by several parsers at once, one piece
// each (-j, lecture_parallele.cpp): a piece's parser is made as the
// sequential one is (cree_analyseur) and writes to memory (lit_tranche).
#include "squelette_xml.h"
#include "squelette_messages.h"

#include <expat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef SQUELETTE_XML_VERSION
#define SQUELETTE_XML_VERSION "inconnue"
#endif

namespace {

// Expat's namespace separator with -n: a control byte that XML 1.0 allows
// nowhere in a document, not even as a character reference, so it cannot
// be a byte of a namespace URI.
constexpr char separateur_ns = '\x01';

// Bytes read per call of read(2), into expat's buffer.
constexpr size_t taille_bloc = size_t{1} << 18;

// Indentation: two blanks per level, up to this many blanks; deeper
// elements stay at that indentation, so that a million levels cost no more
// than a few bytes each.
constexpr size_t indentation_max = 16;

// What the handlers share.
struct etat {
    sortie_tamponnee *sortie = nullptr;
    XML_Parser analyseur = nullptr;
    bool espaces_de_noms = false;
    bool entites_texte = false;       // -e: entities not read are text
    bool ouvrante_en_attente = false; // the last tag written opened an element
    size_t profondeur = 0;
    octets fermeture_racine;       // "</racine>\n", written at the end
    octets nom_converti;           // -n: the name being written, as {uri}local
    bool entite_non_lue = false;   // stopped on an entity not read
    bool memoire_epuisee = false;  // stopped on a failed allocation
    unsigned long ligne_arret = 0; // where it stopped, for the message
    unsigned long colonne_arret = 0;
    suivi_document suivi; // what the messages need

    // -c: no indentation (0); a piece's surrounding tags: counted, not
    // written (the parallel reading)
    size_t plafond_indentation = indentation_max;
    bool muet = false;
    // the open elements kept for the messages: not in a piece of the
    // parallel reading, which writes none
    bool pour_messages = true;
};

// Stops the reading at the current place, on a failure of ours.
void arrete(etat &e, bool &raison) {
    raison = true;
    e.ligne_arret = XML_GetCurrentLineNumber(e.analyseur);
    e.colonne_arret = XML_GetCurrentColumnNumber(e.analyseur);
    XML_StopParser(e.analyseur, XML_FALSE);
}

// A byte that a name of the tag language cannot hold (a blank or another
// control byte, '<', '>'), '%', which introduces an escape, or a brace,
// which would hide where {uri}local splits.
bool a_echapper(unsigned char c) {
    return c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == '%' ||
           c == '{' || c == '}';
}

// The name as written: as expat gives it without -n; with -n, expat's
// "uri<separator>local" as "{uri}local", the URI's bytes that a name cannot
// hold written %XX, and a name in no namespace as it is.  False, the parse
// stopped, when memory ran out.
bool nom_ecrit(etat &e, const char *nom, const char *&debut, size_t &taille) {
    const char *sep = e.espaces_de_noms ? strchr(nom, separateur_ns) : nullptr;
    if (sep == nullptr) {
        debut = nom;
        taille = strlen(nom);
        return true;
    }
    static const char hexa[] = "0123456789ABCDEF";
    octets &s = e.nom_converti;
    s.vide();
    bool ok = s.ajoute("{", 1);
    const char *p = nom;
    while (ok && p != sep) {
        const char *sain = p;
        while (sain != sep && !a_echapper(static_cast<unsigned char>(*sain)))
            ++sain;
        ok = s.ajoute(p, static_cast<size_t>(sain - p));
        p = sain;
        if (ok && p != sep) {
            auto c = static_cast<unsigned char>(*p++);
            const char echappe[3] = {'%', hexa[c >> 4], hexa[c & 0xf]};
            ok = s.ajoute(echappe, 3);
        }
    }
    ok = ok && s.ajoute("}", 1) && s.ajoute(sep + 1, strlen(sep + 1));
    if (!ok)
        arrete(e, e.memoire_epuisee);
    debut = s.donnees();
    taille = s.taille();
    return ok;
}

void indente(sortie_tamponnee &sortie, size_t profondeur, size_t plafond) {
    static_assert(indentation_max <= 16);
    static const char blancs[16 + 1] = "                ";
    if (plafond == 0)
        return;
    size_t n = profondeur * 2;
    sortie.ajoute_16(blancs, n < plafond ? n : plafond);
}

// The name `nom` of a tag written to `s`, after what comes before it: as
// nom_ecrit makes it (`texte`, `taille`: what is written, which -n may
// convert), or, without -n, `nom` itself, copied as its end is found.
// False, nothing written, when memory ran out.
template <typename Avant>
bool ecrit_nom(etat &e, sortie_tamponnee &s, const char *nom,
               const char *&texte, size_t &taille, Avant avant) {
    if (e.espaces_de_noms) {
        if (!nom_ecrit(e, nom, texte, taille))
            return false;
        avant();
        s.ajoute(texte, taille);
        return true;
    }
    avant();
    texte = nom;
    taille = s.ajoute_chaine(nom);
    return true;
}

void XMLCALL debut_element(void *donnees, const XML_Char *nom,
                           const XML_Char ** /*attributs*/) {
    etat &e = *static_cast<etat *>(donnees);
    if (e.muet) {
        ++e.profondeur;
        return;
    }
    const char *texte = nullptr;
    size_t taille = 0;
    sortie_tamponnee &s = *e.sortie;
    if (!ecrit_nom(e, s, nom, texte, taille, [&e, &s] {
            if (e.ouvrante_en_attente)
                s.ajoute('\n');
            indente(s, e.profondeur, e.plafond_indentation);
            s.ajoute('<');
        }))
        return;
    s.ajoute('>');
    if (e.profondeur == 0 && !(e.fermeture_racine.ajoute("</", 2) &&
                               e.fermeture_racine.ajoute(texte, taille) &&
                               e.fermeture_racine.ajoute(">\n", 2) &&
                               e.suivi.racine.empile(texte, taille, 0))) {
        arrete(e, e.memoire_epuisee);
        return;
    }
    if (e.pour_messages &&
        !e.suivi.ouverts.empile(texte, taille,
                                XML_GetCurrentLineNumber(e.analyseur))) {
        arrete(e, e.memoire_epuisee);
        return;
    }
    e.ouvrante_en_attente = true;
    ++e.profondeur;
}

void XMLCALL fin_element(void *donnees, const XML_Char *nom) {
    etat &e = *static_cast<etat *>(donnees);
    --e.profondeur;
    if (e.pour_messages)
        e.suivi.ouverts.depile();
    if (e.profondeur == 0 || e.muet) {
        // The root's closing tag waits for the end of the document.
        return;
    }
    const char *texte = nullptr;
    size_t taille = 0;
    sortie_tamponnee &s = *e.sortie;
    if (!ecrit_nom(e, s, nom, texte, taille, [&e, &s] {
            if (!e.ouvrante_en_attente)
                indente(s, e.profondeur, e.plafond_indentation);
            s.ajoute("</", 2);
        }))
        return;
    s.ajoute(">\n", 2);
    e.ouvrante_en_attente = false;
}

// A reference to an entity that expat skips: declared nowhere, in a
// document whose internal subset references parameter entities, where XML
// makes it a matter of validity, not of well-formedness.  When all of the
// DTD was read the entity stands for nothing, as for any parser that does
// not validate.  When part of it was not read (the external subset, an
// external parameter entity and what follows a reference to one), its
// declaration may be there and stand for elements, so the reading stops,
// but for an entity that the document's known DTD declares for text, or
// with -e.
void XMLCALL entite_sautee(void *donnees, const XML_Char *nom,
                           int entite_parametre) {
    etat &e = *static_cast<etat *>(donnees);
    if (entite_parametre != 0) {
        e.suivi.non_lu = true;
        return;
    }
    if (!e.suivi.non_lu || e.entites_texte ||
        (e.suivi.dtd != nullptr && entite_texte(*e.suivi.dtd, nom)))
        return;
    if (!e.suivi.refusee.empile(nom, strlen(nom), 0)) {
        arrete(e, e.memoire_epuisee);
        return;
    }
    arrete(e, e.entite_non_lue);
}

// An external entity: never read.  The external DTD subset or an external
// parameter entity (no context) is skipped as a parser that does not
// validate may skip it; a general entity in content makes expat stop with
// XML_ERROR_EXTERNAL_ENTITY_HANDLING.
int XMLCALL entite_externe(XML_Parser analyseur, const XML_Char *contexte,
                           const XML_Char * /*base*/,
                           const XML_Char * /*systeme*/,
                           const XML_Char * /*public_*/) {
    if (contexte != nullptr)
        return XML_STATUS_ERROR;
    auto &e = *static_cast<etat *>(XML_GetUserData(analyseur));
    e.suivi.non_lu = true;
    return XML_STATUS_OK;
}

void XMLCALL debut_doctype(void *donnees, const XML_Char * /*nom*/,
                           const XML_Char *systeme, const XML_Char *public_,
                           int /*sous_ensemble_interne*/) {
    etat &e = *static_cast<etat *>(donnees);
    e.suivi.dtd = dtd_nommee(public_, systeme);
}

void XMLCALL declaration_xml(void *donnees, const XML_Char * /*version*/,
                             const XML_Char *codage, int autonome) {
    etat &e = *static_cast<etat *>(donnees);
    note_declaration(e.suivi.codage, codage);
    e.suivi.autonome = autonome == 1;
}

// The general entities the document declares, for the messages.
void XMLCALL declaration_entite(void *donnees, const XML_Char *nom,
                                int entite_parametre,
                                const XML_Char * /*valeur*/, int /*taille*/,
                                const XML_Char * /*base*/,
                                const XML_Char * /*systeme*/,
                                const XML_Char * /*public_*/,
                                const XML_Char * /*notation*/) {
    etat &e = *static_cast<etat *>(donnees);
    if (entite_parametre == 0 && !e.suivi.entites.empile(nom, strlen(nom), 0))
        arrete(e, e.memoire_epuisee);
}

// Reads into `zone` until it holds `bloc` bytes or the input ends: the
// bytes read, or -1 (errno set).  The block is filled whole but at the end,
// from a pipe as from a file, so that expat sees a document in the same
// blocks whatever it is read from: where it tells a malformed one's fault
// depends on them.
ssize_t remplit(int fd, char *zone, size_t bloc) {
    size_t lu = 0;
    while (lu < bloc) {
        ssize_t n = read(fd, zone + lu, bloc - lu);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        lu += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(lu);
}

// The message of a reading that stopped: on a failure of ours, or expat's.
void signale(XML_Parser p, const etat &e, const char *nom) {
    if (e.memoire_epuisee)
        fprintf(stderr, "squelette_xml: %s:%lu:%lu: mémoire épuisée\n", nom,
                e.ligne_arret, e.colonne_arret + 1);
    else if (e.entite_non_lue)
        signale_entite_non_lue(nom, e.ligne_arret, e.colonne_arret + 1,
                               e.suivi);
    else
        signale_erreur(p, nom, e.suivi);
}

// Sets up a parser of the program: the handlers and their data, the
// encodings from iconv (their map made in `codage`, or taken from it when
// it holds the one asked for), the internal subset read whole.
void configure_analyseur(XML_Parser p, etat &e, codage_document &codage) {
    XML_SetUserData(p, &e);
    XML_SetElementHandler(p, debut_element, fin_element);
    XML_SetSkippedEntityHandler(p, entite_sautee);
    XML_SetExternalEntityRefHandler(p, entite_externe);
    XML_SetStartDoctypeDeclHandler(p, debut_doctype);
    XML_SetXmlDeclHandler(p, declaration_xml);
    XML_SetEntityDeclHandler(p, declaration_entite);
    installe_codages(p, codage);
    // Always, even in a document that says it is standalone: the internal
    // subset's parameter entities are expanded, and the handler above reads
    // nothing of the external ones.
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_ALWAYS);
}

// A parser set up as every parser of the program is, sequential or for a
// piece: its handlers writing through `e`, external entities refused.  A
// new one, or `reutilise` (made here before, with the same -n) reset,
// which keeps the buffers expat allocated; nullptr when memory ran out.
XML_Parser cree_analyseur(etat &e, bool espaces_de_noms,
                          codage_document &codage,
                          XML_Parser reutilise = nullptr) {
    XML_Parser p = reutilise;
    if (p != nullptr)
        XML_ParserReset(p, nullptr);
    else if (espaces_de_noms)
        p = XML_ParserCreateNS(nullptr, separateur_ns);
    else
        p = XML_ParserCreate(nullptr);
    if (p == nullptr)
        return nullptr;
    e.analyseur = p;
    e.espaces_de_noms = espaces_de_noms;
    configure_analyseur(p, e, codage);
    return p;
}

// Feeds the bytes [debut, fin) of `fd` to `p`, read with pread `bloc` at a
// time, the last block marked final when `final`.  False on a read error,
// a parse error or a stop.
bool alimente(XML_Parser p, int fd, off_t debut, off_t fin, size_t bloc,
              bool final) {
    do {
        size_t n = static_cast<size_t>(fin - debut) < bloc
                       ? static_cast<size_t>(fin - debut)
                       : bloc;
        void *zone = XML_GetBuffer(p, static_cast<int>(n > 0 ? n : 1));
        if (zone == nullptr)
            return false;
        for (size_t lu = 0; lu < n;) {
            ssize_t k = pread(fd, static_cast<char *>(zone) + lu, n - lu,
                              debut + static_cast<off_t>(lu));
            if (k < 0 && errno == EINTR)
                continue;
            if (k <= 0)
                return false;
            lu += static_cast<size_t>(k);
        }
        debut += static_cast<off_t>(n);
        if (XML_ParseBuffer(p, static_cast<int>(n), final && debut == fin) !=
            XML_STATUS_OK)
            return false;
    } while (debut < fin);
    return true;
}

bool alimente(XML_Parser p, const octets &o, bool final) {
    return XML_Parse(p, o.donnees(), static_cast<int>(o.taille()), final) ==
           XML_STATUS_OK;
}

} // namespace

// A piece: after the document's prologue and the open elements' start
// tags (not written), its own bytes (written, at their depth), then the
// end tags of the elements still open (not written).  Its parser must end
// its own bytes where the next piece begins: at the depth and after the
// kind of tag that the scan found there, which the next piece takes on.
bool lit_tranche(XML_ParserStruct *&analyseur, codage_document &codage, int fd,
                 const tranche_xml &t, const options_squelette &o, size_t bloc,
                 octets &squelette, octets &fermeture_racine) {
    sortie_tamponnee sortie(squelette);
    etat e;
    e.sortie = &sortie;
    e.plafond_indentation = o.compact ? 0 : indentation_max;
    e.entites_texte = o.entites_texte;
    e.pour_messages = false; // a failed piece is read again, sequentially
    XML_Parser p = cree_analyseur(e, o.espaces_de_noms, codage, analyseur);
    analyseur = p;
    if (p == nullptr)
        return false;
    bool ok = true;
    if (t.debut > 0) {
        e.muet = true;
        ok = alimente(p, fd, 0, t.taille_prologue, bloc, false) &&
             alimente(p, t.ouvrantes, false) &&
             e.profondeur == t.profondeur_debut;
        e.muet = false;
    }
    e.ouvrante_en_attente = t.ouvrante_debut;
    ok = ok && alimente(p, fd, t.debut, t.fin, bloc, t.derniere);
    if (ok && !t.derniere) {
        ok = e.profondeur == t.profondeur_fin &&
             e.ouvrante_en_attente == t.ouvrante_fin;
        e.muet = true;
        ok = ok && alimente(p, t.fermantes, true);
    }
    ok = ok && sortie.vide();
    if (ok && t.debut == 0)
        ok = fermeture_racine.ajoute(e.fermeture_racine.donnees(),
                                     e.fermeture_racine.taille());
    return ok;
}

void libere_analyseur(XML_ParserStruct *analyseur) {
    if (analyseur != nullptr)
        XML_ParserFree(analyseur);
}

// The document's skeleton from `fd` to `sortie`, read `bloc` bytes at a
// time; `nom` names the document in messages.  Returns 0 when the whole
// skeleton was written, 1 after writing a message on standard error: one
// line, for the first fault met.  A write that fails while expat reads a
// block comes before any fault expat stops on in that block, and the
// reading stops after it; what is written after a fault of the document
// or of its reading is a skeleton cut short anyway, and its failure adds
// no message.
int ecrit_squelette(int fd, const char *nom, const options_squelette &o,
                    size_t bloc, sortie_tamponnee &sortie) {
    etat e;
    e.sortie = &sortie;
    e.plafond_indentation = o.compact ? 0 : indentation_max;
    e.entites_texte = o.entites_texte;
    XML_Parser p = cree_analyseur(e, o.espaces_de_noms, e.suivi.codage);
    if (p == nullptr) {
        fprintf(stderr, "squelette_xml: %s: mémoire épuisée\n", nom);
        return 1;
    }

    bool signale_deja = false; // a message is written: the status is 1
    for (bool premier = true;; premier = false) {
        void *zone = XML_GetBuffer(p, static_cast<int>(bloc));
        if (zone == nullptr) {
            fprintf(stderr, "squelette_xml: %s: mémoire épuisée\n", nom);
            signale_deja = true;
            break;
        }
        ssize_t lu = remplit(fd, static_cast<char *>(zone), bloc);
        if (lu < 0) {
            fprintf(stderr, "squelette_xml: %s: lecture impossible : %s\n", nom,
                    strerror(errno));
            signale_deja = true;
            break;
        }
        if (premier)
            note_debut(e.suivi.codage, static_cast<const char *>(zone),
                       static_cast<size_t>(lu));
        if (XML_ParseBuffer(p, static_cast<int>(lu),
                            static_cast<size_t>(lu) < bloc) ==
            XML_STATUS_ERROR) {
            if (!sortie.en_erreur()) {
                signale(p, e, nom);
                signale_deja = true;
            }
            break;
        }
        if (sortie.en_erreur() || static_cast<size_t>(lu) < bloc)
            break;
    }
    XML_ParserFree(p);
    if (!signale_deja && !sortie.en_erreur())
        sortie.ajoute(e.fermeture_racine.donnees(),
                      e.fermeture_racine.taille());
    if (!sortie.vide() && !signale_deja) {
        fprintf(
            stderr,
            "squelette_xml: écriture impossible sur la sortie standard : %s\n",
            strerror(sortie.erreur()));
        return 1;
    }
    return signale_deja || sortie.en_erreur() ? 1 : 0;
}

// The document `fd` read in parallel, by `fils` parsers in pieces of
// `tranche` bytes (0: by default, see lecture_parallele), when it is a
// regular file read from its start that is larger than one piece, and when
// more than one parser is asked for;
// sequentially otherwise, or again when the parallel reading cannot vouch
// for it (see lecture_parallele.cpp).  Returns the exit status.
int lit_document(int fd, const char *nom, const options_squelette &o,
                 unsigned fils, size_t tranche, size_t bloc,
                 sortie_tamponnee &sortie) {
    struct stat st {};
    if (fils > 1 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<unsigned long long>(st.st_size) >
            (tranche != 0 ? tranche : tranche_par_defaut) &&
        lseek(fd, 0, SEEK_CUR) == 0 &&
        lecture_parallele(fd, st.st_size, o, fils, tranche, bloc, sortie))
        return 0;
    return ecrit_squelette(fd, nom, o, bloc, sortie);
}

#ifndef SQUELETTE_XML_SANS_MAIN
namespace {

// Parsers at once by default: the cores the program may run on, up to
// this many, the most measured.  The cut scan, one thread, reads 0.8-1.4
// GB/s on the benchmark's XML shapes, a bare expat parse 50-75 MB/s: eight
// parsers take about half of its speed.
constexpr unsigned fils_par_defaut_max = 8;

// The largest -j.
constexpr unsigned fils_max = 256;

const char usage[] =
    "usage: squelette_xml [-c] [-e] [-n] [-j N] [--tranche OCTETS] [FICHIER]\n";

int erreur_d_usage() {
    fputs(usage, stderr);
    return 1;
}

const char aide[] =
    "\n"
    "Écrit le squelette du document XML FICHIER (l'entrée standard\n"
    "sans FICHIER ou avec -) : <nom> où chaque élément commence, </nom> où\n"
    "il finit, rien d'autre, pour compare_arbres_xml.\n"
    "\n"
    "  -c         squelette compact, sans indentation\n"
    "  -e         les entités dont la déclaration n'est pas lue prises\n"
    "             pour du texte\n"
    "  -n         noms sous la forme {uri}local des espaces de noms\n"
    "  -j N       N analyseurs à la fois sur un grand fichier (par défaut,\n"
    "             un par cœur disponible, jusqu'à 8)\n"
    "  --tranche OCTETS\n"
    "             taille des morceaux de la lecture parallèle (262144, ou\n"
    "             32 fois le prologue du document s'il est plus grand)\n"
    "  -h, --help cette aide\n"
    "  --version  la version\n";

// The answer to -h or --version; returns the exit status.
int repond(const char *texte, const char *suite) {
    if (fputs(texte, stdout) == EOF || fputs(suite, stdout) == EOF ||
        fflush(stdout) != 0) {
        fprintf(stderr,
                "squelette_xml: écriture impossible sur la sortie standard : "
                "%s\n",
                strerror(errno));
        return 1;
    }
    return 0;
}

struct ligne_de_commande {
    options_squelette options;
    unsigned fils = 0;  // 0: by default
    size_t tranche = 0; // by default
    const char *chemin = nullptr;
};

// The value of the option `option`, a decimal number from 1 to `max`, in
// `valeur`; false after a message.
bool lit_nombre(const char *option, const char *texte, unsigned long long max,
                unsigned long long &valeur) {
    if (texte == nullptr) {
        fprintf(stderr, "squelette_xml: valeur manquante pour %s\n", option);
        return false;
    }
    unsigned long long v = 0;
    const char *p = texte;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + static_cast<unsigned>(*p - '0');
        if (v > max)
            break;
    }
    if (p == texte || *p != '\0' || v == 0 || v > max) {
        fprintf(stderr, "squelette_xml: valeur invalide pour %s : %s\n", option,
                texte);
        return false;
    }
    valeur = v;
    return true;
}

// -j N or -jN, --tranche OCTETS or --tranche=OCTETS at argv[i] (i moved
// past its value); false after a message.
bool lit_option_nombre(int argc, char **argv, int &i, ligne_de_commande &l) {
    const char *a = argv[i];
    bool j = a[1] == 'j';
    const char *option = j ? "-j" : "--tranche";
    const char *reste = a + (j ? 2 : 9);
    if (!j && *reste != '\0' && *reste != '=') {
        fprintf(stderr, "squelette_xml: option inconnue : %s\n", a);
        return false;
    }
    const char *texte = nullptr;
    if (*reste == '=' && !j)
        texte = reste + 1;
    else if (*reste != '\0')
        texte = reste;
    else if (i + 1 < argc)
        texte = argv[++i];
    unsigned long long v = 0;
    if (!lit_nombre(option, texte, j ? fils_max : SIZE_MAX / 4, v))
        return false;
    if (j)
        l.fils = static_cast<unsigned>(v);
    else
        l.tranche = static_cast<size_t>(v);
    return true;
}

// The cores this process may run on, as many parsers by default.
unsigned fils_par_defaut() {
    cpu_set_t cpus;
    long n = sched_getaffinity(0, sizeof cpus, &cpus) == 0
                 ? CPU_COUNT(&cpus)
                 : sysconf(_SC_NPROCESSORS_ONLN); // past 1024 CPUs
    if (n < 1)
        n = 1;
    return static_cast<unsigned>(n) < fils_par_defaut_max
               ? static_cast<unsigned>(n)
               : fils_par_defaut_max;
}

// Reads the arguments into `l`; returns -1 to go on, or the exit status
// when the program ends here (help, version, a usage error).
int lit_arguments(int argc, char **argv, ligne_de_commande &l) {
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (!options || a[0] != '-' || a[1] == '\0') {
            if (l.chemin != nullptr) {
                fprintf(stderr,
                        "squelette_xml: un seul document à la fois : %s\n", a);
                return erreur_d_usage();
            }
            l.chemin = a;
        } else if (strcmp(a, "--") == 0) {
            options = false;
        } else if (strcmp(a, "-n") == 0) {
            l.options.espaces_de_noms = true;
        } else if (strcmp(a, "-c") == 0) {
            l.options.compact = true;
        } else if (strncmp(a, "-j", 2) == 0 ||
                   strncmp(a, "--tranche", 9) == 0) {
            if (!lit_option_nombre(argc, argv, i, l))
                return erreur_d_usage();
        } else if (strcmp(a, "-e") == 0) {
            l.options.entites_texte = true;
        } else if (strcmp(a, "-h") == 0 || strcmp(a, "--help") == 0) {
            return repond(usage, aide);
        } else if (strcmp(a, "--version") == 0) {
            static char version[128];
            snprintf(version, sizeof version, "squelette_xml %s (expat %s)\n",
                     SQUELETTE_XML_VERSION, XML_ExpatVersion() + 6);
            return repond(version, "");
        } else {
            fprintf(stderr, "squelette_xml: option inconnue : %s\n", a);
            return erreur_d_usage();
        }
    }
    return -1;
}

} // namespace

int main(int argc, char **argv) {
    ligne_de_commande l;
    int fin = lit_arguments(argc, argv, l);
    if (fin >= 0)
        return fin;

    int fd = STDIN_FILENO;
    const char *chemin = l.chemin == nullptr ? "-" : l.chemin;
    if (strcmp(chemin, "-") != 0)
        fd = open(chemin, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "squelette_xml: %s: ouverture impossible : %s\n",
                chemin, strerror(errno));
        return 1;
    }
    // On the stack: a static with a constructor would need a guard, which
    // would make the program load the C++ runtime for it alone.
    sortie_tamponnee sortie(STDOUT_FILENO);
    int statut = lit_document(fd, chemin, l.options,
                              l.fils != 0 ? l.fils : fils_par_defaut(),
                              l.tranche, taille_bloc, sortie);
    if (fd != STDIN_FILENO)
        close(fd);
    return statut;
}
#endif
