// SPDX-License-Identifier: MIT
// The reader: the lexer, the parser of the tag language and its shortcuts,
// and the reader's diagnostics (its trace and nom_token): analyseur_xml
// and nom_token of analyseur_xml.h.  The lexer (yylex) reads the stream
// window of fenetre.h one byte at a time with one byte of push-back; the
// parser keeps one token of look-ahead and has one function per rule of
// the grammar, under the rule's name, whose first lines are its
// production.  Where the parser knows what comes next, a shortcut reads it
// from the window in place, with the block algorithms of
// blocs_du_lecteur.h, or with byte loops (an indentation's spaces four at
// a time) where the machine reads no blocks (blocs.h says which): nothing
// here names an instruction set.  Nesting deepens no call stack: the open
// elements are an explicit stack on the heap.  Calls fenetre.h,
// blocs_du_lecteur.h, stockage.h and the C library.
#include "analyseur_xml.h"
#include "blocs_du_lecteur.h"
#include "fenetre.h"
#include "stockage.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#ifndef ANALYSEUR_XML_TRACE
#define ANALYSEUR_XML_TRACE 0
#endif

// The line count a document starts from: 0, the first line being line 0 in
// the messages.  A test flavour starts it near 2^31 and beyond, to read the
// messages of lines that far without a document of that many.
#ifndef ANALYSEUR_XML_LIGNES_AVANT
#define ANALYSEUR_XML_LIGNES_AVANT 0
#endif

FILE *yyin;
int DEBUG = ANALYSEUR_XML_TRACE;

namespace lecteur {
namespace {

// What each byte is to a text token, as bits.
enum : unsigned char {
    BLANC = 1,   // space, newline, tab: skipped between tokens, end a text
    CHEVRON = 2, // '<', '>': end a text
    NUL = 4,     // part of a text, but a name stops at it
};
constexpr unsigned char FIN_DE_TEXTE = BLANC | CHEVRON;

constexpr struct table_classes {
    unsigned char de[256] = {};
    constexpr table_classes() {
        de[0x20] = de[0x09] = de[0x0A] = BLANC; // space, tab, newline
        de[0x3C] = de[0x3E] = CHEVRON;          // '<', '>'
        de[0x00] = NUL;
    }
} classes;

inline unsigned char classe(int c) {
    return classes.de[static_cast<unsigned char>(c)];
}

// ---------------------------------------------------------------------------
// Lexer

// yytext starts in this buffer and moves to the heap only for a token that
// does not fit; analyseur_xml gives the heap buffer back when it is done.
char yytext_initial[100];

char *yytext = yytext_initial;
size_t yycapacite = sizeof yytext_initial;
size_t yyleng;
int inTag;          // 1 from a '<' until the next text token: no blank skipped
long long nb_ligne; // newlines skipped between tokens since the document began
int cc;             // the parser's look-ahead token

// DEBUG starts at the build's value and nothing changes it, so a build
// without the trace drops these tests from the lexer's path altogether.
void trace(const char *ligne) {
    if (ANALYSEUR_XML_TRACE && DEBUG)
        puts(ligne);
}

[[gnu::noinline]] void agrandit_yytext() {
    if (yycapacite > SIZE_MAX / 2)
        erreur_allocation();
    size_t nouvelle = 2 * yycapacite;
    char *p;
    if (yytext == yytext_initial) {
        p = static_cast<char *>(malloc(nouvelle));
        if (p != nullptr)
            memcpy(p, yytext, yyleng + 1);
    } else {
        p = static_cast<char *>(realloc(yytext, nouvelle));
    }
    if (p == nullptr)
        erreur_allocation();
    yytext = p;
    yycapacite = nouvelle;
}

// Reads the next byte into yytext and returns it; at the end of input
// nothing is added and EOF is returned.
[[gnu::always_inline]] inline int lireCar() {
    int c = octet();
    if (c != EOF) {
        if (yyleng + 2 > yycapacite) [[unlikely]]
            agrandit_yytext();
        yytext[yyleng++] = static_cast<char>(c);
        yytext[yyleng] = '\0';
    }
    return c;
}

// Takes the last byte of yytext back out and gives it back to the input.
[[gnu::always_inline]] inline void delireCar() {
    yytext[--yyleng] = '\0';
    --lu;
}

// Skips the bytes of the window [debut, fin) up to the first that stops
// skip S, adding the newlines it passes to nb_ligne: true with `debut` at
// that byte, false at the end of input; a refill moves the window.  Whole
// blocks of sixteen go first, where the machine's blocks pay (blocs.h);
// the rest is looked up in S's table by sums of entries: four bytes at a
// time first, since most runs are short, then eight at a time; the group
// that holds the stop is halved once and its last bytes taken one at a
// time.  The newlines of each window are counted in a word, which its
// bytes cannot overflow, and added to nb_ligne before the refill: a
// machine of 32-bit words then adds no 64-bit sums in the loops.
template <typename S>
[[gnu::always_inline]] inline bool saute(const unsigned char *&debut,
                                         const unsigned char *&fin_fenetre) {
    for (;;) {
        const unsigned char *p = debut;
        const unsigned char *const fin = fin_fenetre;
        size_t lignes = 0;
        unsigned s;
        bool arret;
        p = saute_par_blocs<S>(p, fin, lignes, arret);
        if (arret) {
            debut = p;
            nb_ligne += static_cast<long long>(lignes);
            return true;
        }
        for (int n = 0; n < 3 && fin - p >= 4; ++n, p += 4) {
            if ((s = somme<S, 4>(p)) >= ARRET)
                goto un_par_un;
            lignes += s;
        }
        for (; fin - p >= 8; p += 8) {
            if ((s = somme<S, 8>(p)) >= ARRET)
                break;
            lignes += s;
        }
        if (fin - p >= 4 && (s = somme<S, 4>(p)) < ARRET) {
            lignes += s;
            p += 4;
        }
    un_par_un:
        for (; p != fin; ++p) {
            unsigned char k = S::table.de[*p];
            if (k == ARRET) {
                debut = p;
                nb_ligne += static_cast<long long>(lignes);
                return true;
            }
            lignes += k;
        }
        nb_ligne += static_cast<long long>(lignes);
        lu = p;
        bool encore = recharge();
        debut = lu;
        fin_fenetre = lu_fin;
        if (!encore)
            return false;
    }
}

// Skips blanks, counting newlines: 0 when another byte follows (it stays
// unread, at `lu`), -1 at end of input.  Skipped bytes never enter yytext.
int mangeEspaces() {
    return saute<saut_blancs>(lu, lu_fin) ? 0 : -1;
}

// The next token.  Outside a tag blanks are skipped first; inside one (just
// after '<' or '</') a blank is the first byte of the name.  A text token is
// its first byte, whatever it is, and every byte up to a blank, '<', '>' or
// the end of input; the byte that ends it goes back to the input.
int yylex() {
    yyleng = 0;
    yytext[0] = '\0';
    if (!inTag && mangeEspaces() == -1)
        return FIN;
    int c = lireCar();
    switch (c) {
    case EOF:
        return FIN;
    case '>':
        trace("CHEVRON_FERMANT");
        return CHEVRON_FERMANT;
    case '<': // '<' or '</'; the name follows with no blank skipped
        inTag = 1;
        c = lireCar();
        if (c == '/') {
            trace("DEBUT_BF");
            return DEBUT_BF;
        }
        if (c != EOF)
            delireCar();
        trace("DEBUT_BO");
        return DEBUT_BO;
    default: // text
        // Only a name, the token just after '<' or '</', is used for its
        // bytes; any other text (content, a second word in a tag, what
        // stands before the root or after it) is skipped where it lies and
        // never stored, so that no text takes memory however long it is.
        if (!inTag) {
            saute<saut_mot>(lu, lu_fin);
            trace("CHAINE");
            return CHAINE;
        }
        for (;;) {
            c = lireCar();
            inTag = 0;
            if (c == EOF)
                break;
            if (classe(c) & FIN_DE_TEXTE) {
                delireCar();
                break;
            }
        }
        trace("CHAINE");
        return CHAINE;
    }
}

// ---------------------------------------------------------------------------
// Shortcuts
//
// The parser knows at each step what kind of token comes next, and the build
// without the trace reads the common forms there with a shortcut: a loop over
// the window with the same effect on the input, nb_ligne, inTag and cc as the
// yylex calls it stands for.  The text of an element, which the tree does not
// keep, is skipped in one loop that only counts newlines instead of being read
// word by word into yytext; a tag that the window holds whole is read in place,
// its name copied once into the tree, or compared where it lies with the name
// it closes; the newline and indentation that follow a closing tag in a
// pretty-printed document are taken, with the '<' after them, before the skip's
// loop and its set-up.  Whatever a shortcut does not recognise (a tag cut by
// the end of the window, blanks inside a tag, any token that leads to an error)
// it leaves untouched to the parser's rules, which read it token by token.
// With the trace on, every token goes through yylex, so the trace shows each
// one.
//
// A short name and its '>' are found and copied as one block of sixteen
// bytes, and that block, cut after the '>', is kept with the open element,
// so that its closing tag is compared as one block too (blocs_du_lecteur.h).

bool raccourcis() {
    return !(ANALYSEUR_XML_TRACE && DEBUG);
}

// Ends the reading for good: the stream is left where the reader stopped.
[[noreturn]] void abandonne() {
    rend_fenetre();
    termine();
}

[[noreturn]] void erreur(const char *msg) {
    fprintf(stderr, "Ligne %lld : erreur : %s\n", nb_ligne, msg);
    abandonne();
}

// The state the parser's loop works on, held in its own variables rather
// than in the module's, where every byte written to the tree might be taken
// to alias them and force them to be reloaded: the window, the pool's free
// space and the look-ahead token.  They are given back to the module's
// state before any step that works on it (yylex, a refill, an error) and
// taken again after it.
//
// inTag is read by yylex alone, and the shortcuts leave it as it is: before
// calling yylex, the parser's loop sets it to what the tokens the shortcuts
// stood for would have left (1 just after a '<' or '</', 0 after a tag).
struct curseur {
    const unsigned char *p;
    const unsigned char *fin;
    // The last address from which the window holds a block of sixteen, as
    // a number (as a pointer it could be out of the buffer); the window's
    // end is never null, so it does not wrap.
    uintptr_t dernier_bloc;
    espace_libre libre;
    int cc;

    bool bloc_lisible() const {
        return reinterpret_cast<uintptr_t>(p) <= dernier_bloc;
    }

    void rend() const {
        lu = p;
        lecteur::libre = libre;
        lecteur::cc = cc;
    }
    void reprend() {
        p = lu;
        fin = lu_fin;
        dernier_bloc = reinterpret_cast<uintptr_t>(fin) - 16;
        libre = lecteur::libre;
        cc = lecteur::cc;
    }
};

// A skip, from the parser's loop; a refill moves the window.
template <typename S> [[gnu::always_inline]] inline bool saute(curseur &c) {
    bool encore = saute<S>(c.p, c.fin);
    c.dernier_bloc = reinterpret_cast<uintptr_t>(c.fin) - 16;
    return encore;
}

// yylex, from the parser's loop.
[[gnu::always_inline]] inline int yylex(curseur &c) {
    c.rend();
    int t = yylex();
    c.reprend();
    return t;
}

// A syntax error found by the parser's loop.
[[noreturn, gnu::always_inline]] inline void erreur_au(const curseur &c,
                                                       const char *msg) {
    c.rend();
    erreur(msg);
}

// The next byte, EOF at the end of the input.
[[gnu::always_inline]] inline int octet(curseur &c) {
    if (c.p == c.fin) [[unlikely]] {
        c.rend();
        bool encore = recharge();
        c.reprend();
        if (!encore)
            return EOF;
    }
    return *c.p++;
}

// An element whose closing tag the parser awaits, as the stack of open
// elements holds it.  Where the machine reads blocks, when its opening tag
// was read as one block, `debut` holds the tag's `longueur` bytes `name>`;
// otherwise it holds bytes that no block begins with.  Where it reads
// none, the node alone, so that deep nesting takes a pointer a level.
struct ouvert_en_blocs {
    noeud *x;
    size_t longueur;
    debut_de_bloc debut;
};
struct ouvert_seul {
    noeud *x;
};
using ouvert =
    std::conditional_t<blocs::par_blocs, ouvert_en_blocs, ouvert_seul>;

// After a '<': '</' starts a closing tag, anything else an opening tag;
// either way the name follows with no blank skipped.
[[gnu::always_inline]] inline int apres_chevron(curseur &c) {
    int o = octet(c);
    if (o == '/')
        return DEBUT_BF;
    if (o != EOF)
        --c.p;
    return DEBUT_BO;
}

// An opening tag's `name>` just after the '<', as one block: when the
// window holds sixteen bytes, the pool's free space sixteen and a node, and
// the first byte the name cannot hold is a '>' within the first fourteen,
// the whole block goes to the pool, where a NUL replaces the '>', and the
// block cut after the '>' goes to `o`.  The name, or null with nothing
// read; the window then holds two bytes more.
[[gnu::always_inline]] inline char *ouvrante_en_bloc(curseur &c,
                                                     ouvert_en_blocs &o) {
    if (!c.bloc_lisible() || c.libre.taille() < 16 + sizeof(noeud))
        return nullptr;
    // The first byte the name cannot hold, 16 when there is none: it must
    // be a '>' after one byte at least and before the block's last two, so
    // that the block also holds the two bytes after the tag.
    ouvrante_en_bloc_lue t = lit_ouvrante_en_bloc(c.p);
    unsigned i = t.fin;
    if (i - 1 >= 13 || c.p[i] != '>')
        return nullptr;
    char *nom = c.libre.bas;
    c.libre.bas += i + 1;
    DEPOISONNE(nom, 16);
    blocs::range(nom, t.octets);
    nom[i] = '\0';
    EMPOISONNE(nom + i + 1, 15 - i);
    o.debut = debut_du_bloc(t.octets, i + 1);
    o.longueur = i + 1;
    c.p += i + 1;
    return nom;
}

// A closing tag's `name>` just after the '</', compared as one block with
// the opening tag's kept in `o`: true, read, and the window holds two bytes
// more; false with nothing read.
[[gnu::always_inline]] inline bool fermante_en_bloc(curseur &c,
                                                    const ouvert_en_blocs &o) {
    if (!c.bloc_lisible() || !commence_par(c.p, o.debut))
        return false;
    c.p += o.longueur;
    return true;
}

// An opening tag's name and '>', just after the '<', when the window holds
// them as `name>`: the name, or null with nothing read.  The name's first
// byte may be a blank, as in yylex; a name with a NUL goes the long way.
[[gnu::always_inline]] inline char *ouvrante_entiere(curseur &c) {
    const unsigned char *p = c.p;
    const unsigned char *fin = c.fin;
    if (p == fin || (classes.de[*p] & (CHEVRON | NUL)))
        return nullptr;
    const unsigned char *q = p + 1;
    while (q != fin && !(classes.de[*q] & (FIN_DE_TEXTE | NUL)))
        ++q;
    if (q == fin || *q != '>')
        return nullptr;
    c.p = q + 1;
    return alloue_nom(c.libre, reinterpret_cast<const char *>(p),
                      static_cast<size_t>(q - p), static_cast<size_t>(fin - p));
}

// A closing tag's name and '>', just after the '</', when the window holds
// them as `ouvrant>`: true, read; false with nothing read.  The name is
// compared where it lies; since `ouvrant` holds no '>' and no NUL, and
// none of its bytes but the first is a blank, the bytes that match it form
// one text token.
[[gnu::always_inline]] inline bool fermante_entiere(curseur &c,
                                                    const char *ouvrant) {
    const unsigned char *p = c.p;
    const unsigned char *fin = c.fin;
    const auto *n = reinterpret_cast<const unsigned char *>(ouvrant);
    if (*n == '\0')
        return false;
    while (p != fin && *n != '\0' && *p == *n) {
        ++p;
        ++n;
    }
    if (*n != '\0' || p == fin || *p != '>')
        return false;
    c.p = p + 1;
    return true;
}

// After a '<' whose next byte the window holds: '</' starts a closing tag,
// anything else an opening tag.
[[gnu::always_inline]] inline int apres_chevron_lisible(curseur &c) {
    if (*c.p != '/')
        return DEBUT_BO;
    ++c.p;
    return DEBUT_BF;
}

// The spaces that the four bytes at p begin with, 0 to 4.  The bytes are
// made a number whose low byte is p[0] on any machine (compilers load it
// in one go); XOR four spaces, its low zero bytes are the spaces.
[[gnu::always_inline]] inline unsigned espaces_en_tete(const unsigned char *p) {
    uint32_t m =
        (p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24) ^ 0x20202020;
    return m == 0 ? 4 : static_cast<unsigned>(std::countr_zero(m)) >> 3;
}

// The blanks that pretty-printed documents put after a tag, a newline and
// the next line's indentation, before the skips and their set-up: at c.p,
// a newline or not, then spaces and tabs, found in a block of sixteen
// bytes, or two for a deep indentation, which the window must hold.  They
// are read, their newline counted, and true returned when a '<' follows
// them, read too, and the window holds the byte after it (the '<' is not a
// block's last byte); false otherwise, some of the blanks perhaps read,
// which the skips then go on from.  Where the machine reads no blocks,
// the run is read four spaces at a time, then byte by byte, and the '<'
// needs only the byte after it.
[[gnu::always_inline]] inline bool retrait_puis_chevron(curseur &c) {
    if constexpr (!blocs::par_blocs) { // by words and bytes, the same
        const unsigned char *p = c.p;
        const unsigned char *const fin = c.fin;
        if (p != fin && *p == '\n') {
            ++nb_ligne;
            ++p;
        }
        // the spaces four at a time first, as indentations mostly are
        while (fin - p >= 4) {
            unsigned n = espaces_en_tete(p);
            p += n;
            if (n != 4)
                break;
        }
        while (p != fin && (*p == ' ' || *p == '\t'))
            ++p;
        c.p = p;
        if (fin - p < 2 || *p != '<')
            return false;
        ++c.p;
        return true;
    }
    // seventeen bytes: the newline, if there is one, and a block after it
    if (reinterpret_cast<uintptr_t>(c.p) >= c.dernier_bloc)
        return false;
    unsigned saut = *c.p == '\n';
    nb_ligne += saut;
    const unsigned char *p = c.p + saut;
    // the first byte of the block past the run, 16 when there is none
    unsigned i = fin_du_retrait(p);
    c.p = p + i;
    if (i > 14) [[unlikely]] {
        // all blanks, or a '<' in the last lane: a deep indentation may
        // end in the next block
        if (i != 16 || !c.bloc_lisible())
            return false;
        i = fin_du_retrait(c.p);
        c.p += i;
        if (i > 14)
            return false;
    }
    if (*c.p != '<')
        return false;
    ++c.p;
    return true;
}

// The token after an opening tag, and the text tokens after it, which
// LCHAINE would read and drop: every byte up to the next '<' or '>', or to
// the end of input, counting newlines.
[[gnu::always_inline]] inline int lit_contenu(curseur &c) {
    if (!raccourcis())
        return yylex(c);
    if (c.p == c.fin || *c.p != '<') { // an element with text
        if (!saute<saut_contenu>(c))
            return FIN;
        if (*c.p == '>') {
            ++c.p;
            return CHEVRON_FERMANT;
        }
    }
    ++c.p;
    return apres_chevron(c);
}

// The token after a closing tag: yylex, outside a tag.
[[gnu::always_inline]] inline int lit_apres_fermante(curseur &c) {
    if (raccourcis()) {
        if (c.p == c.fin || *c.p != '<') {
            if (retrait_puis_chevron(c))
                return apres_chevron_lisible(c);
            if ((c.p == c.fin || *c.p != '<') && !saute<saut_blancs>(c))
                return FIN;
        }
        if (*c.p == '<') {
            ++c.p;
            return apres_chevron(c);
        }
        inTag = 0;
    }
    return yylex(c);
}

// The token after a tag read as one block, whose block also held the next
// two bytes: '<' or '</' need no test of the window's end; anything else
// is read by `suite`, lit_contenu or lit_apres_fermante.
template <int (*suite)(curseur &)>
[[gnu::always_inline]] inline int apres_un_bloc(curseur &c) {
    if (*c.p != '<')
        return suite(c);
    ++c.p;
    return apres_chevron_lisible(c);
}

// ---------------------------------------------------------------------------
// Parser

// The name token in yytext, made a name of the tree: it stops at a NUL.
char *copie_yytext(curseur &c) {
    return alloue_nom(c.libre, yytext, strlen(yytext), yycapacite);
}

// An opening tag's name and '>', just after the '<', byte by byte in the
// window, or token by token through yylex when the window does not hold
// them whole or the trace is on; the pool then has room for its node.
[[gnu::always_inline]] inline char *nom_ouvrant(curseur &c) {
    char *nom = raccourcis() ? ouvrante_entiere(c) : nullptr;
    if (nom == nullptr) {
        inTag = 1;
        c.cc = yylex(c);
        if (c.cc != CHAINE)
            erreur_au(c, "BO");
        nom = copie_yytext(c);
        c.cc = yylex(c);
        if (c.cc != CHEVRON_FERMANT)
            erreur_au(c, "BO");
    }
    place_pour_un_noeud(c.libre);
    return nom;
}

// A closing tag's name and '>', just after the '</', in the same ways: the
// name when it is not `ouvrant`.
[[gnu::always_inline]] inline char *nom_fermant(curseur &c,
                                                const char *ouvrant) {
    if (raccourcis() && fermante_entiere(c, ouvrant))
        return nullptr;
    char *nom = nullptr;
    inTag = 1;
    c.cc = yylex(c);
    if (c.cc != CHAINE)
        erreur_au(c, "BF");
    if (!memes_noms(ouvrant, yytext))
        nom = copie_yytext(c);
    c.cc = yylex(c);
    if (c.cc != CHEVRON_FERMANT)
        erreur_au(c, "BF");
    return nom;
}

// A tag's name and '>', just after its '<' or '</', and the token after
// it in c.cc: `ouvrante` returns the opening name, with room for its node
// in the pool, and fills `o` with what the closing tag is compared with;
// `fermante` returns the closing name when it is not the name of `o`.
// Each reads its tag as one block, which nearly always works, or else the
// long way out of the parser's loop, on the module's state; where the
// machine reads no blocks, the byte-by-byte way in the loop.  They are
// templates of the stack's entry only so that a machine's build compiles
// its own way alone, with the entry it has; the long ways out of the loop
// are then unused where the machine reads no blocks.

[[gnu::noinline, maybe_unused]] char *nom_ouvrant() {
    curseur c;
    c.reprend();
    char *nom = nom_ouvrant(c);
    c.rend();
    return nom;
}

[[gnu::noinline, maybe_unused]] char *nom_fermant(const char *ouvrant) {
    curseur c;
    c.reprend();
    char *nom = nom_fermant(c, ouvrant);
    c.rend();
    return nom;
}

template <typename O>
[[gnu::always_inline]] inline char *ouvrante(curseur &c, O &o) {
    if constexpr (!blocs::par_blocs) {
        char *nom = nom_ouvrant(c);
        c.cc = lit_contenu(c);
        return nom;
    } else {
        char *nom = raccourcis() ? ouvrante_en_bloc(c, o) : nullptr;
        if (nom != nullptr) {
            c.cc = apres_un_bloc<lit_contenu>(c);
            return nom;
        }
        o.debut = aucun_debut();
        c.rend();
        nom = nom_ouvrant();
        c.reprend();
        c.cc = lit_contenu(c);
        return nom;
    }
}

template <typename O>
[[gnu::always_inline]] inline char *fermante(curseur &c, const O &o) {
    if constexpr (!blocs::par_blocs) {
        char *nom = nom_fermant(c, o.x->nom);
        c.cc = lit_apres_fermante(c);
        return nom;
    } else {
        if (raccourcis() && fermante_en_bloc(c, o)) {
            c.cc = apres_un_bloc<lit_apres_fermante>(c);
            return nullptr;
        }
        c.rend();
        char *nom = nom_fermant(o.x->nom);
        c.reprend();
        c.cc = lit_apres_fermante(c);
        return nom;
    }
}

// BO -> DEBUT_BO CHAINE CHEVRON_FERMANT
//
// Returns the name, with room for its node in the pool; `o` receives what
// the closing tag is compared with.
[[gnu::always_inline]] inline char *BO(curseur &c, ouvert &o) {
    trace("<BO>");
    if (c.cc != DEBUT_BO)
        erreur_au(c, "BO");
    char *nom = ouvrante(c, o);
    trace("</BO>");
    return nom;
}

// BF -> DEBUT_BF CHAINE CHEVRON_FERMANT
//
// Returns the closing name when it is not the name of `o`, for the message
// that reports it; a name that matches is not even copied.
[[gnu::always_inline]] inline char *BF(curseur &c, const ouvert &o) {
    if (c.cc != DEBUT_BF)
        erreur_au(c, "BF");
    return fermante(c, o);
}

// LCHAINE -> CHAINE LCHAINE | (nothing), followed by '<' or '</'
[[gnu::always_inline]] inline void LCHAINE(curseur &c) {
    while (c.cc == CHAINE)
        c.cc = yylex(c);
    if (c.cc != DEBUT_BO && c.cc != DEBUT_BF)
        erreur_au(c, "LCHAINE");
}

// B  -> BO LCHAINE LB LCHAINE BF
// LB -> B LB | (nothing), followed by '</'
//
// Both rules run as one loop over a stack of the elements still open, so
// that nesting costs heap, not machine stack.  The stack's top is the
// element whose LB is being read: a '<' there enters B for another child,
// which reads its opening tag and text and is pushed; a '</' ends that LB,
// and the element's closing tag is read and the element popped.  The
// outermost element ends the loop.
noeud *B() {
    pile<ouvert> ouverts;
    curseur c;
    c.reprend();
    // The root's parent, so that appending a child needs no test; it stays
    // below the others on the stack.
    noeud document = {nullptr, nullptr, nullptr, nullptr};
    ouverts.nouveau().x = &document;
    // The elements read, each a node and a name for the pool's count of
    // live allocations, told once at the end: nothing reads the count
    // while the reading goes on, and a failed reading never returns.
    size_t lus = 0;
    // Only a document's first token can be other than '<' where B starts.
    trace("<B>");
    if (c.cc != DEBUT_BO)
        erreur_au(c, "B");
    for (;;) {
        if (c.cc == DEBUT_BO) {
            // B, up to its LB: the opening tag and the text after it.
            ouvert &o = ouverts.nouveau();
            noeud *x = feuille(c.libre, BO(c, o));
            ++lus;
            o.x = x;
            LCHAINE(c);
            ajoute((&o)[-1].x, x);
        } else {
            // The end of LB, and B's LCHAINE and BF.
            if (c.cc != DEBUT_BF)
                erreur_au(c, "LB");
            LCHAINE(c);
            const ouvert &f = ouverts.sommet();
            char *nom_bf = BF(c, f);
            if (nom_bf != nullptr) {
                c.rend();
                fprintf(stderr,
                        "Ligne %lld : arbre mal forme: balise ouvrante : "
                        "\"%s\" balise fermante : \"%s\"\n",
                        nb_ligne, f.x->nom, nom_bf);
                abandonne();
            }
            trace("</B>");
            noeud *x = ouverts.depile().x;
            if (ouverts.sommet().x == &document) {
                c.rend();
                nb_vivants += 2 * lus;
                return x;
            }
        }
        if (c.cc == DEBUT_BO)
            trace("<B>");
    }
}

// A yytext grown for a long token goes back to the heap once the reading is
// over.
void rend_yytext() {
    if (yytext != yytext_initial) {
        free(yytext);
        yytext = yytext_initial;
        yycapacite = sizeof yytext_initial;
    }
}

// document -> B; nothing after the root's closing tag and the token that
// follows it is read.
noeud *document() {
    nb_ligne = ANALYSEUR_XML_LIGNES_AVANT;
    inTag = 0;
    prend_fenetre();
    cc = yylex();
    noeud *racine = B();
    rend_fenetre();
    rend_yytext();
    return racine;
}

} // namespace
} // namespace lecteur

#ifdef ANALYSEUR_XML_FIN_RATTRAPABLE
noeud *analyseur_xml() {
    const lecteur::etat_du_pool avant = lecteur::etat_du_pool_actuel();
    try {
        return lecteur::document();
    } catch (const fin_en_erreur &) {
        // B's stack of open elements is already released
        lecteur::revient_a(avant);
        lecteur::rend_yytext();
        throw;
    }
}
#else
noeud *analyseur_xml() {
    return lecteur::document();
}
#endif

// ---------------------------------------------------------------------------
// Reader diagnostics: the trace is trace() above; the names of the tokens

void nom_token(int token, char *nom, char *valeur) {
    static const char *const noms[] = {"CHEVRON_FERMANT", "DEBUT_BF",
                                       "DEBUT_BO", "CHAINE"};
    strcpy(nom, "symbole");
    if (token >= CHEVRON_FERMANT && token <= CHAINE)
        strcpy(valeur, noms[token - CHEVRON_FERMANT]);
}
