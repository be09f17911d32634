// Element trees, and the lexer and parser that build them from a document.
//
// The reader reads its input one byte at a time with one byte of push-back
// and keeps one token of look-ahead.  Nesting deepens no call stack: the
// parser, the comparison, the printer and the release walk the tree with
// explicit stacks on the heap, so a document nested a million levels deep
// costs memory, not the machine stack.

#include "analyseur_xml.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define AVEC_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AVEC_ASAN 1
#endif
#endif
#ifdef AVEC_ASAN
#include <sanitizer/asan_interface.h>
#define EMPOISONNE(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define DEPOISONNE(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define EMPOISONNE(p, n) ((void)(p), (void)(n))
#define DEPOISONNE(p, n) ((void)(p), (void)(n))
#endif

#ifndef ANALYSEUR_XML_TRACE
#define ANALYSEUR_XML_TRACE 0
#endif

FILE *yyin;
int DEBUG = ANALYSEUR_XML_TRACE;

namespace {

[[noreturn]] void erreur_allocation() {
    fputs("erreur d'allocation\n", stderr);
    exit(1);
}

// ---------------------------------------------------------------------------
// Storage for nodes and names.
//
// Every node and every name is one allocation, released one by one by
// libere_arbre, but they come from large blocks rather than from malloc:
// nodes are cut from the bottom of the current block upwards, names from its
// top downwards, so neither pays for a header or for alignment padding.  A
// count of live allocations tells when everything has been released; the
// blocks are then returned to the system.  A name released right after it
// was made (a closing tag's name) gives its bytes back at once.

struct bloc {
    bloc *precedent;
};

bloc *dernier_bloc; // newest block; the chain goes back in time
char *libre_bas;    // free space of the newest block: [bas, haut)
char *libre_haut;
size_t nb_vivants;         // allocations not yet released
size_t taille_dernier_nom; // bytes of the name at libre_haut, 0: unknown

// Block sizes double from the smaller to the larger, so that small
// documents stay small and large ones take few blocks.
constexpr size_t taille_bloc_min = size_t{1} << 16;
constexpr size_t taille_bloc_max = size_t{1} << 26;
size_t taille_bloc = taille_bloc_min; // the next block's

void nouveau_bloc(size_t besoin) {
    size_t taille = taille_bloc;
    if (besoin > taille - sizeof(bloc))
        taille = besoin + sizeof(bloc);
    else if (taille_bloc < taille_bloc_max)
        taille_bloc *= 2;
    auto *b = static_cast<bloc *>(malloc(taille));
    if (b == nullptr)
        erreur_allocation();
    b->precedent = dernier_bloc;
    dernier_bloc = b;
    libre_bas = reinterpret_cast<char *>(b + 1);
    libre_haut = reinterpret_cast<char *>(b) + taille;
    taille_dernier_nom = 0;
    EMPOISONNE(libre_bas, libre_haut - libre_bas);
}

// Called once per released node or name: the last one frees every block.
void rend_allocation() {
    if (--nb_vivants != 0)
        return;
    while (dernier_bloc != nullptr) {
        bloc *precedent = dernier_bloc->precedent;
        DEPOISONNE(dernier_bloc, sizeof(bloc));
        free(dernier_bloc);
        dernier_bloc = precedent;
    }
    libre_bas = libre_haut = nullptr;
    taille_bloc = taille_bloc_min; // the next trees start small again
}

noeud *alloue_noeud() {
    if (static_cast<size_t>(libre_haut - libre_bas) < sizeof(noeud))
        nouveau_bloc(sizeof(noeud));
    void *p = libre_bas;
    libre_bas += sizeof(noeud);
    DEPOISONNE(p, sizeof(noeud));
    ++nb_vivants;
    return static_cast<noeud *>(p);
}

char *alloue_nom(const char *texte, size_t longueur) {
    if (static_cast<size_t>(libre_haut - libre_bas) < longueur + 1)
        nouveau_bloc(longueur + 1);
    libre_haut -= longueur + 1;
    char *nom = libre_haut;
    DEPOISONNE(nom, longueur + 1);
    if (longueur <= 16) {
        for (size_t k = 0; k < longueur; ++k)
            nom[k] = texte[k];
    } else {
        memcpy(nom, texte, longueur);
    }
    nom[longueur] = '\0';
    taille_dernier_nom = longueur + 1;
    ++nb_vivants;
    return nom;
}

// A name released right after it was made (a closing tag's) gives its
// bytes back at once.
void libere_nom(char *nom) {
    size_t taille = 0;
    if (nom == libre_haut) {
        taille = taille_dernier_nom != 0 ? taille_dernier_nom : strlen(nom) + 1;
        libre_haut += taille;
        taille_dernier_nom = 0;
    }
#ifdef AVEC_ASAN
    if (taille == 0)
        taille = strlen(nom) + 1;
#endif
    EMPOISONNE(nom, taille);
    rend_allocation();
}

// Whether two names are the same bytes.  Names are mostly short, where a
// plain loop beats a call; long ones go to strcmp.
bool memes_noms(const char *a, const char *b) {
    for (int k = 0; k < 16; ++k) {
        if (a[k] != b[k])
            return false;
        if (a[k] == '\0')
            return true;
    }
    return strcmp(a + 16, b + 16) == 0;
}

void libere_noeud(noeud *x) {
    EMPOISONNE(x, sizeof(noeud));
    rend_allocation();
}

// A growable array for the explicit stacks of the walks.  Allocation
// failure is fatal, like everywhere else.
template <typename T> struct pile {
    T *elements = nullptr;
    size_t taille = 0;
    size_t capacite = 0;

    pile() = default;
    pile(const pile &) = delete;
    pile &operator=(const pile &) = delete;
    ~pile() { free(elements); }

    void empile(T valeur) {
        if (taille == capacite) {
            size_t nouvelle = capacite != 0 ? 2 * capacite : 64;
            void *p = realloc(elements, nouvelle * sizeof(T));
            if (p == nullptr)
                erreur_allocation();
            elements = static_cast<T *>(p);
            capacite = nouvelle;
        }
        elements[taille++] = valeur;
    }
    T &sommet() { return elements[taille - 1]; }
    T depile() { return elements[--taille]; }
    bool vide() const { return taille == 0; }
};

} // namespace

// ---------------------------------------------------------------------------
// Element tree

char *copie_nom(const char *texte) {
    return alloue_nom(texte, strlen(texte));
}

noeud *cree_noeud(char *nom) {
    noeud *x = alloue_noeud();
    x->nom = nom;
    x->premier_fils = nullptr;
    x->dernier_fils = nullptr;
    x->suiv = nullptr;
    return x;
}

noeud *ajoute_fils(noeud *pere, noeud *fils) {
    if (pere->premier_fils == nullptr)
        pere->premier_fils = fils;
    else
        pere->dernier_fils->suiv = fils;
    pere->dernier_fils = fils;
    return pere;
}

// Releases without a stack: the children of each node about to be released
// are spliced into the chain of nodes still to release, just after it, so
// the walk is a single loop over that chain.  It ends where the root's own
// siblings begin, which are not touched.
void libere_arbre(noeud *racine) {
    noeud *arret = racine->suiv;
    noeud *x = racine;
    while (x != arret) {
        if (x->premier_fils != nullptr) {
            x->dernier_fils->suiv = x->suiv;
            x->suiv = x->premier_fils;
        }
        noeud *suivant = x->suiv;
        libere_nom(x->nom);
        libere_noeud(x);
        x = suivant;
    }
}

void affiche_arbre(noeud *racine) {
    // Each stacked node has had its opening tag printed; the entry beside
    // it is the next child to print.
    struct ouvert {
        noeud *x;
        noeud *fils;
    };
    pile<ouvert> ouverts;
    printf("<%s> ", racine->nom);
    ouverts.empile({racine, racine->premier_fils});
    while (!ouverts.vide()) {
        ouvert &o = ouverts.sommet();
        if (o.fils == nullptr) {
            printf("</%s> ", o.x->nom);
            ouverts.depile();
            continue;
        }
        noeud *fils = o.fils;
        o.fils = fils->suiv;
        printf("<%s> ", fils->nom);
        ouverts.empile({fils, fils->premier_fils});
    }
}

namespace {

// One line of the verbose comparison: the depth in blanks, then the pair.
void trace_paire(const noeud *a, const noeud *b, size_t profondeur) {
    static const char blancs[] =
        "                                                                ";
    constexpr size_t nb_blancs = sizeof blancs - 1;
    while (profondeur > 0) {
        size_t k = profondeur < nb_blancs ? profondeur : nb_blancs;
        fwrite(blancs, 1, k, stdout);
        profondeur -= k;
    }
    fputs(a->nom, stdout);
    fputs(" <------------> ", stdout);
    fputs(b->nom, stdout);
    putchar('\n');
}

} // namespace

int compare_arbres(noeud *racine1, noeud *racine2, int verbose) {
    return compare_arbres_rec(racine1, racine2, verbose, 0);
}

// Pre-order walk of both trees in step.  A pair that differs makes every
// enclosing pair differ, so the first difference ends the whole walk.  The
// stack holds, per pair being compared, the next pair of children.
int compare_arbres_rec(noeud *racine1, noeud *racine2, int verbose,
                       int profondeur) {
    struct curseurs {
        noeud *f1;
        noeud *f2;
    };
    pile<curseurs> ouverts;
    noeud *a = racine1;
    noeud *b = racine2;
    for (;;) {
        if (verbose)
            trace_paire(a, b, static_cast<size_t>(profondeur) + ouverts.taille);
        if (!memes_noms(a->nom, b->nom))
            return 0;
        ouverts.empile({a->premier_fils, b->premier_fils});
        for (;;) {
            curseurs &c = ouverts.sommet();
            if (c.f1 != nullptr && c.f2 != nullptr) {
                a = c.f1;
                b = c.f2;
                c.f1 = a->suiv;
                c.f2 = b->suiv;
                break;
            }
            if (c.f1 != nullptr || c.f2 != nullptr)
                return 0; // one has more children than the other
            ouverts.depile();
            if (ouverts.vide())
                return 1;
        }
    }
}

// ---------------------------------------------------------------------------
// Lexer

namespace {

// yytext starts in this buffer and moves to the heap only for a token that
// does not fit; analyseur_xml gives the heap buffer back when it is done.
char yytext_initial[100];

char *yytext = yytext_initial;
size_t yycapacite = sizeof yytext_initial;
size_t yyleng;
size_t yynom;  // length of a text token up to its first NUL: what names keep
int inTag;     // 1 from a '<' until the next text token: no blank skipped
long nb_ligne; // newlines skipped between tokens since the document began
int cc;        // the parser's look-ahead token

// The byte given back to the input, or EOF when there is none.  It is kept
// here rather than handed to ungetc, which takes the stream's lock on every
// call; analyseur_xml returns a byte still pending to the stream.
int repousse = EOF;

[[noreturn]] void erreur_lecture() {
    int e = errno;
    fprintf(stderr, "erreur de lecture : %s\n", strerror(e));
    exit(1);
}

// What each byte is to the lexer.
enum : unsigned char {
    ORDINAIRE, // part of a text token
    NUL,       // part of a text token, but a name stops at it
    BLANC,     // space, newline, tab: skipped between tokens, ends a text
    CHEVRON,   // '<' or '>': ends a text
};

constexpr struct table_classes {
    unsigned char de[256] = {};
    constexpr table_classes() {
        de[0x20] = de[0x0A] = de[0x09] = BLANC; // space, newline, tab
        de[0x3C] = de[0x3E] = CHEVRON;          // '<', '>'
        de[0x00] = NUL;
    }
} classes;

// DEBUG starts at the build's value and nothing changes it, so a build
// without the trace drops these tests from the lexer's path altogether.
void trace(const char *ligne) {
    if (ANALYSEUR_XML_TRACE && DEBUG)
        puts(ligne);
}

[[gnu::noinline]] void agrandit_yytext() {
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

// The next byte of the stream itself, EOF at its end.  A failed read is
// not the end of the input: it ends the process.
[[gnu::always_inline]] inline int octet_du_flux(FILE *f = yyin) {
    int c = getc_unlocked(f);
    if (c == EOF && ferror(f)) [[unlikely]]
        erreur_lecture();
    return c;
}

// The next byte of the input: the one given back, if any, else the
// stream's next.
[[gnu::always_inline]] inline int octet() {
    if (repousse != EOF) {
        int c = repousse;
        repousse = EOF;
        return c;
    }
    return octet_du_flux();
}

// Skips blanks from `c` on, counting newlines: 0 when another byte follows
// (it is given back to the input), -1 at end of input.  Only `c` can have
// been a byte given back; the rest come from the stream.  Newlines are
// counted in a local and added once.
[[gnu::noinline]] int mangeEspaces(int c) {
    long lignes = 0;
    FILE *f = yyin;
    for (;; c = octet_du_flux(f)) {
        if (c == EOF) {
            nb_ligne += lignes;
            return -1;
        }
        if (c == '\n')
            ++lignes;
        else if (classes.de[c] != BLANC)
            break;
    }
    nb_ligne += lignes;
    repousse = c;
    return 0;
}

// The rest of a text token whose first byte `c` is in yytext: every byte
// up to a terminator, which goes back to the input.  The byte given back,
// if any, was the first, so the rest come from the stream.  The token's
// length and yytext are kept in locals: stores into yytext would otherwise
// make the compiler reload the lexer's state after each byte.  Apart from
// yylex so that the short tokens do not pay for this loop's registers.
[[gnu::noinline]] int lit_texte(int c) {
    bool nul = c == 0;
    size_t n = yyleng;
    char *t = yytext;
    size_t capacite = yycapacite;
    FILE *f = yyin;
    for (;;) {
        c = octet_du_flux(f);
        if (c == EOF)
            break;
        if (n + 2 > capacite) [[unlikely]] {
            yyleng = n;
            agrandit_yytext();
            t = yytext;
            capacite = yycapacite;
        }
        unsigned char k = classes.de[c];
        if (k <= NUL) {
            t[n++] = static_cast<char>(c);
            nul |= k == NUL;
            continue;
        }
        repousse = c; // the terminator goes back to the input
        break;
    }
    inTag = 0;
    yyleng = n;
    t[n] = '\0';
    yynom = nul ? strlen(t) : n;
    trace("CHAINE");
    return CHAINE;
}

// The next token.  Outside a tag blanks are skipped first; inside one (just
// after '<' or '</') a blank is the first byte of the name.  The token's
// first byte, and the one after a '<', go straight into yytext, which
// always has room for them; a byte read beyond the token is given back.
int yylex() {
    int c = octet();
    if (!inTag && (c == EOF || classes.de[c] == BLANC)) {
        if (mangeEspaces(c) == -1)
            c = EOF;
        else
            c = octet();
    }
    char *t = yytext;
    switch (c) {
    case EOF:
        yyleng = 0;
        t[0] = '\0';
        return FIN;
    case '>':
        yyleng = 1;
        t[0] = '>';
        t[1] = '\0';
        trace("CHEVRON_FERMANT");
        return CHEVRON_FERMANT;
    case '<': // '<' or '</'; the name follows with no blank skipped
        inTag = 1;
        t[0] = '<';
        c = octet_du_flux();
        if (c == '/') {
            yyleng = 2;
            t[1] = '/';
            t[2] = '\0';
            trace("DEBUT_BF");
            return DEBUT_BF;
        }
        repousse = c;
        yyleng = 1;
        t[1] = '\0';
        trace("DEBUT_BO");
        return DEBUT_BO;
    default: // text: this byte, whatever it is, and all up to a terminator
        yyleng = 1;
        t[0] = static_cast<char>(c);
        return lit_texte(c);
    }
}

// ---------------------------------------------------------------------------
// Parser

[[noreturn]] void erreur(const char *msg) {
    fprintf(stderr, "Ligne %ld : erreur : %s\n", nb_ligne, msg);
    exit(1);
}

char *copie_yytext() {
    return alloue_nom(yytext, yynom);
}

// Opening and closing tags have the same form; `debut` tells which.
char *balise(int debut, const char *regle) {
    if (cc != debut)
        erreur(regle);
    cc = yylex();
    if (cc != CHAINE)
        erreur(regle);
    char *nom = copie_yytext();
    cc = yylex();
    if (cc != CHEVRON_FERMANT)
        erreur(regle);
    cc = yylex();
    return nom;
}

// BO -> DEBUT_BO CHAINE CHEVRON_FERMANT
char *BO() {
    trace("<BO>");
    char *nom = balise(DEBUT_BO, "BO");
    trace("</BO>");
    return nom;
}

// BF -> DEBUT_BF CHAINE CHEVRON_FERMANT
char *BF() {
    return balise(DEBUT_BF, "BF");
}

// LCHAINE -> CHAINE LCHAINE | (nothing), followed by '<' or '</'
void LCHAINE() {
    while (cc == CHAINE)
        cc = yylex();
    if (cc != DEBUT_BO && cc != DEBUT_BF)
        erreur("LCHAINE");
}

// B  -> BO LCHAINE LB LCHAINE BF
// LB -> B LB | (nothing), followed by '</'
//
// Both rules run as one loop over a stack of the elements still open, so
// that nesting costs heap, not machine stack.  The stack's top is the
// element whose LB is being read.  Entering B pushes an element; finishing
// its BF pops it; the outermost element ends the loop.
noeud *B() {
    pile<noeud *> ouverts;
    noeud *x;
    for (;;) {
        // B, up to its LB: the element's opening tag and leading text.  Only
        // a document's first token can be other than '<' here.
        trace("<B>");
        if (cc != DEBUT_BO)
            erreur("B");
        x = cree_noeud(BO());
        LCHAINE();
        if (!ouverts.vide())
            ajoute_fils(ouverts.sommet(), x);
        ouverts.empile(x);

        // LB: a '<' starts another child, handled by the loop above; a '</'
        // ends the children of the open element, possibly of several in a
        // row.
        while (cc != DEBUT_BO) {
            if (cc != DEBUT_BF)
                erreur("LB");
            LCHAINE();
            char *nom_bf = BF();
            x = ouverts.depile();
            if (!memes_noms(x->nom, nom_bf)) {
                fprintf(stderr,
                        "Ligne %ld : arbre mal forme: balise ouvrante : \"%s\" "
                        "balise fermante : \"%s\"\n",
                        nb_ligne, x->nom, nom_bf);
                exit(1);
            }
            libere_nom(nom_bf);
            trace("</B>");
            if (ouverts.vide())
                return x;
        }
    }
}

} // namespace

// document -> B; nothing after the root's closing tag and the token that
// follows it is read.
noeud *analyseur_xml() {
    nb_ligne = 0;
    inTag = 0;
    repousse = EOF;
    cc = yylex();
    noeud *racine = B();
    if (repousse != EOF) {
        ungetc(repousse, yyin);
        repousse = EOF;
    }
    if (yytext != yytext_initial) {
        free(yytext);
        yytext = yytext_initial;
        yycapacite = sizeof yytext_initial;
    }
    return racine;
}

// ---------------------------------------------------------------------------
// Reader diagnostics

void nom_token(int token, char *nom, char *valeur) {
    static const char *const noms[] = {"CHEVRON_FERMANT", "DEBUT_BF",
                                       "DEBUT_BO", "CHAINE"};
    strcpy(nom, "symbole");
    if (token >= CHEVRON_FERMANT && token <= CHAINE)
        strcpy(valeur, noms[token - CHEVRON_FERMANT]);
}
