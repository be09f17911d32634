// SPDX-License-Identifier: MIT
// Element trees, and the lexer and parser that build them from a document.
//
// The reader reads its input one byte at a time with one byte of push-back
// and keeps one token of look-ahead.  Nesting deepens no call stack: the
// parser, the comparison, the printer and the release walk the tree with
// explicit stacks on the heap, so a document nested a million levels deep
// costs memory, not the machine stack.

#include "analyseur_xml.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

// Linux 5.14's prefault of pages for writing, which the headers of some C
// libraries (musl's) do not name yet; an older kernel refuses it, and the
// pages then fault as they are touched.
#if defined(__linux__) && !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23
#endif

#if defined(ANALYSEUR_XML_FENETRE_FREADPTR) &&                                 \
    !defined(ANALYSEUR_XML_LECTURE_PORTABLE)
#include <stdio_ext.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#ifdef ANALYSEUR_XML_AVEC_ASAN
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

// The line count a document starts from: 0, the first line being line 0 in
// the messages.  A test flavour starts it near 2^31 and beyond, to read the
// messages of lines that far without a document of that many.
#ifndef ANALYSEUR_XML_LIGNES_AVANT
#define ANALYSEUR_XML_LIGNES_AVANT 0
#endif

FILE *yyin;
int DEBUG = ANALYSEUR_XML_TRACE;

namespace {

// Every fatal error ends here, once its message is written.
[[noreturn]] void termine() {
#ifdef ANALYSEUR_XML_FIN_RATTRAPABLE
    throw fin_en_erreur{};
#else
    exit(1);
#endif
}

[[noreturn]] void erreur_allocation() {
    fputs("erreur d'allocation\n", stderr);
    termine();
}

// ---------------------------------------------------------------------------
// Storage for nodes and names.
//
// Every node and every name is one allocation, released one by one by
// libere_arbre, but they come from large blocks rather than from malloc:
// names are cut from the bottom of the current block upwards, nodes from
// its top downwards, so neither pays for a header or for alignment padding.
// A count of live allocations tells when everything has been released; the
// blocks are then returned to the system.

struct bloc {
    bloc *precedent;
};

// The free space of the newest block: names are cut from `bas` upwards,
// nodes from `haut` downwards.
struct espace_libre {
    char *bas;
    char *haut;

    size_t taille() const { return static_cast<size_t>(haut - bas); }
};

bloc *dernier_bloc; // newest block; the chain goes back in time
espace_libre libre;
size_t nb_vivants; // allocations not yet released

// Block sizes double from the smaller to the larger, so that small
// documents stay small and large ones take few blocks.
constexpr size_t taille_bloc_min = size_t{1} << 16;
constexpr size_t taille_bloc_max = size_t{1} << 20;
size_t taille_bloc = taille_bloc_min; // the next block's
size_t taille_des_blocs;              // all of them together

// Fresh memory costs a page fault per page touched, which the kernel
// serves one by one.  Once the blocks hold this much, each new one is
// faulted in whole as it comes, in one call, which saves the kernel some
// work per page (about a tenth of the system time of large trees here);
// the part of the last block that stays unused then takes memory too, but
// is less than 2% of what the blocks hold.
constexpr size_t seuil_de_preremplissage = 64 * taille_bloc_max;

// Faults in the pages of [debut, debut + taille) that lie wholly inside it.
// Where the kernel does not know how, nothing happens: the pages will
// fault as they are touched.
void preremplit([[maybe_unused]] void *debut, [[maybe_unused]] size_t taille) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // 4 KiB on x86, 16 or 64 KiB on some aarch64 and ppc64el kernels
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    auto *p = static_cast<char *>(debut);
    size_t avant = (page - reinterpret_cast<uintptr_t>(p) % page) % page;
    if (taille > avant && (taille - avant) / page != 0)
        madvise(p + avant, (taille - avant) / page * page, MADV_POPULATE_WRITE);
#endif
}

// The free space is too small for `besoin` bytes: a new block replaces it,
// and its free space is returned.  Out of line, so that the allocations
// that fit, nearly all of them, pay for no call; and it takes no pointer
// to the caller's copy of the free space, which can then stay in
// registers.
[[gnu::noinline]] espace_libre nouveau_bloc(size_t besoin) {
    size_t taille = taille_bloc;
    if (besoin > SIZE_MAX - sizeof(bloc) - alignof(noeud))
        erreur_allocation();
    if (besoin > taille - sizeof(bloc) - alignof(noeud))
        taille = besoin + sizeof(bloc) + alignof(noeud);
    else if (taille_bloc < taille_bloc_max)
        taille_bloc *= 2;
    auto *b = static_cast<bloc *>(malloc(taille));
    if (b == nullptr)
        erreur_allocation();
    if (taille_des_blocs >= seuil_de_preremplissage)
        preremplit(b, taille);
    taille_des_blocs += taille;
    b->precedent = dernier_bloc;
    dernier_bloc = b;
    espace_libre e;
    e.bas = reinterpret_cast<char *>(b + 1);
    // nodes are cut downwards from an address they can live at
    e.haut = reinterpret_cast<char *>(b) + (taille & -alignof(noeud));
    EMPOISONNE(e.bas, e.haut - e.bas);
    return e;
}

// Called with the count of nodes and names just released: when none is
// left, every block goes back to the system.
void rend_allocations(size_t n) {
    nb_vivants -= n;
    if (nb_vivants != 0)
        return;
    while (dernier_bloc != nullptr) {
        bloc *precedent = dernier_bloc->precedent;
        DEPOISONNE(dernier_bloc, sizeof(bloc));
        free(dernier_bloc);
        dernier_bloc = precedent;
    }
    libre = {nullptr, nullptr};
    taille_bloc = taille_bloc_min; // the next trees start small again
    taille_des_blocs = 0;
}

#ifdef ANALYSEUR_XML_FIN_RATTRAPABLE
// The pool as a reading finds it.  Only the reader allocates while it
// reads, so what a failed reading took lies past these pointers: above
// `bas` and below `haut` in that block, and in every newer block.
struct etat_du_pool {
    bloc *dernier;
    espace_libre libre;
    size_t vivants;
    size_t taille;
    size_t taille_des_blocs;
};

etat_du_pool etat_du_pool_actuel() {
    return {dernier_bloc, libre, nb_vivants, taille_bloc, taille_des_blocs};
}

// Gives back everything allocated since `e` was taken.
void revient_a(const etat_du_pool &e) {
    while (dernier_bloc != e.dernier) {
        bloc *precedent = dernier_bloc->precedent;
        free(dernier_bloc);
        dernier_bloc = precedent;
    }
    libre = e.libre;
    if (libre.bas != nullptr)
        EMPOISONNE(libre.bas, libre.haut - libre.bas);
    nb_vivants = e.vivants;
    taille_bloc = e.taille;
    taille_des_blocs = e.taille_des_blocs;
}
#endif

// Makes sure that `e` holds a node.
[[gnu::always_inline]] inline void place_pour_un_noeud(espace_libre &e) {
    if (e.taille() < sizeof(noeud)) [[unlikely]]
        e = nouveau_bloc(sizeof(noeud));
}

// A name of `longueur` bytes copied from `texte`, which can be read for
// `lisible` bytes (no fewer than `longueur`), from `e`; the caller counts
// it among the live ones.  A short name is copied as sixteen bytes at once
// when both its source and the free space hold them; the bytes past its
// NUL stay free.
[[gnu::always_inline]] inline char *alloue_nom(espace_libre &e,
                                               const char *texte,
                                               size_t longueur,
                                               size_t lisible) {
    if (e.taille() < longueur + 1) [[unlikely]]
        e = nouveau_bloc(longueur + 1);
    char *nom = e.bas;
    if (longueur < 16 && lisible >= 16 && e.taille() >= 16) {
        DEPOISONNE(nom, 16);
        memcpy(nom, texte, 16);
        EMPOISONNE(nom + longueur + 1, 16 - (longueur + 1));
    } else {
        DEPOISONNE(nom, longueur + 1);
        memcpy(nom, texte, longueur);
    }
    nom[longueur] = '\0';
    e.bas += longueur + 1;
    return nom;
}

// A leaf holding `nom`, from `e`, which holds a node; the caller counts it
// among the live allocations.
[[gnu::always_inline]] inline noeud *feuille(espace_libre &e, char *nom) {
    e.haut -= sizeof(noeud);
    DEPOISONNE(e.haut, sizeof(noeud));
    auto *x = reinterpret_cast<noeud *>(e.haut);
    x->nom = nom;
    x->premier_fils = nullptr;
    x->dernier_fils = nullptr;
    x->suiv = nullptr;
    return x;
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

// `p` reallocated to `octets`; out of line, and given values, not the
// stack itself, which can then stay in registers.
[[gnu::noinline]] void *agrandit(void *p, size_t octets) {
    p = realloc(p, octets);
    if (p == nullptr)
        erreur_allocation();
    return p;
}

// A growable array for the explicit stacks of the walks, kept as pointers
// to its top and to the end of its space, which a loop holds in registers.
// Allocation failure is fatal, like everywhere else.
template <typename T> struct pile {
    T *base = nullptr;
    T *haut = nullptr; // just above the top element
    T *limite = nullptr;

    pile() = default;
    pile(const pile &) = delete;
    pile &operator=(const pile &) = delete;
    ~pile() { free(base); }

    // `n` elements moved to new memory for `capacite`, aligned for T, which
    // asks more than malloc's alignment.
    [[gnu::noinline]] static T *agrandit_aligne(T *p, size_t n,
                                                size_t capacite) {
        void *q = aligned_alloc(alignof(T), capacite * sizeof(T));
        if (q == nullptr)
            erreur_allocation();
        if (n != 0)
            memcpy(q, p, n * sizeof(T));
        free(p);
        return static_cast<T *>(q);
    }

    // A new element on top, to be filled in place.
    T &nouveau() {
        if (haut == limite) [[unlikely]] {
            size_t n = static_cast<size_t>(limite - base);
            if (n > SIZE_MAX / 2 / sizeof(T)) // twice as much is no size
                erreur_allocation();
            size_t capacite = n != 0 ? 2 * n : 64;
            // malloc's memory is aligned for every type but the vectors of
            // SSE2, which an element may hold (the reader's open
            // elements): 16 bytes, which is malloc's alignment on x86-64
            // but not on every 32-bit x86 system.
            if constexpr (alignof(T) > alignof(std::max_align_t))
                base = agrandit_aligne(base, n, capacite);
            else
                base = static_cast<T *>(agrandit(base, capacite * sizeof(T)));
            haut = base + n;
            limite = base + capacite;
        }
        return *haut++;
    }
    void empile(T valeur) { nouveau() = valeur; }
    T &sommet() { return haut[-1]; }
    T depile() { return *--haut; }
    bool vide() const { return haut == base; }
    size_t taille() const { return static_cast<size_t>(haut - base); }
};

} // namespace

// ---------------------------------------------------------------------------
// Element tree

char *copie_nom(const char *texte) {
    size_t n = strlen(texte);
    ++nb_vivants;
    return alloue_nom(libre, texte, n, n);
}

noeud *cree_noeud(char *nom) {
    ++nb_vivants;
    place_pour_un_noeud(libre);
    return feuille(libre, nom);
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
// siblings begin, which are not touched.  The pool learns the count once,
// at the end; only a sanitizer build marks each node and name as freed.
void libere_arbre(noeud *racine) {
    noeud *const arret = racine->suiv;
    noeud *x = racine;
    size_t n = 0;
    do { // the root is never its own next sibling
        noeud *suivant = x->suiv;
        noeud *fils = x->premier_fils;
        if (fils != nullptr) {
            x->dernier_fils->suiv = suivant;
            suivant = fils;
        }
#ifdef ANALYSEUR_XML_AVEC_ASAN
        EMPOISONNE(x->nom, strlen(x->nom) + 1);
        EMPOISONNE(x, sizeof(noeud));
#endif
        ++n;
        x = suivant;
    } while (x != arret);
    rend_allocations(2 * n); // each node and its name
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

namespace {

// Pre-order walk of both trees in step.  A pair that differs makes every
// enclosing pair differ, so the first difference ends the whole walk.  The
// pair being compared is (a, b) and the pair of their next siblings
// (s1, s2); the stack holds, for each pair of ancestors, the pair of their
// next siblings, to go on with once their children are done.  The roots'
// siblings are not part of the trees.
template <bool trace>
int compare_en_parallele(noeud *a, noeud *b, size_t profondeur) {
    struct freres {
        noeud *s1;
        noeud *s2;
    };
    pile<freres> ouverts;
    noeud *s1 = nullptr;
    noeud *s2 = nullptr;
    for (;;) {
        if (trace)
            trace_paire(a, b, profondeur + ouverts.taille());
        if (!memes_noms(a->nom, b->nom))
            return 0;
        noeud *f1 = a->premier_fils;
        noeud *f2 = b->premier_fils;
        if (f1 != nullptr && f2 != nullptr) {
            ouverts.empile({s1, s2});
            a = f1;
            b = f2;
            s1 = a->suiv;
            s2 = b->suiv;
            continue;
        }
        if (f1 != f2)
            return 0; // children on one side only
        while (s1 == nullptr || s2 == nullptr) {
            if (s1 != s2)
                return 0; // one has more children than the other
            if (ouverts.vide())
                return 1;
            freres f = ouverts.depile();
            s1 = f.s1;
            s2 = f.s2;
        }
        a = s1;
        b = s2;
        s1 = a->suiv;
        s2 = b->suiv;
    }
}

} // namespace

int compare_arbres_rec(noeud *racine1, noeud *racine2, int verbose,
                       int profondeur) {
    size_t p = static_cast<size_t>(profondeur);
    return verbose ? compare_en_parallele<true>(racine1, racine2, p)
                   : compare_en_parallele<false>(racine1, racine2, p);
}

// ---------------------------------------------------------------------------
// Input
//
// The lexer reads the bytes of yyin in place: [lu, lu_fin) are the bytes
// the stream has buffered and the lexer has not read yet.  Reading a byte
// is `*lu++`, as getc does it; when the window is empty, getc_unlocked
// refills the stream's buffer and the window is taken from the stream
// again.  Giving back the byte just read is a step back of `lu`, since that
// byte is always still in the window: so at most one byte is ever given
// back, and it needs no ungetc.  The stream's own read pointer is brought
// up to `lu` before each refill and whenever the reader stops, so the
// stream is left exactly where reading byte by byte with getc would have
// left it.
//
// Where the C library shows the stream's buffer, the window is that buffer,
// as the build found it (see CMakeLists.txt): glibc's FILE fields
// (ANALYSEUR_XML_FENETRE_GLIBC), or __freadptr and __freadptrinc from
// <stdio_ext.h>, as musl has them (ANALYSEUR_XML_FENETRE_FREADPTR, which
// wins where both are defined: the tests build it so over glibc).
// Elsewhere (or built with ANALYSEUR_XML_LECTURE_PORTABLE, as the tests do
// too) the window is a single byte taken with getc_unlocked, and a byte
// still given back when the reader stops goes back with ungetc.
//
// A window is never at a null pointer: where the stream has no buffer yet
// (glibc's before its first read) or __freadptr says that nothing is
// buffered, the window is empty at `pas_de_fenetre`, which is never given
// back to the stream.  So the window's end is a real address, from which
// the parser can tell where its last block of sixteen starts.

namespace {

const unsigned char *lu;
const unsigned char *lu_fin;

[[noreturn]] void erreur_lecture() {
    int e = errno;
    fprintf(stderr, "erreur de lecture : %s\n", strerror(e));
    termine();
}

#if !defined(ANALYSEUR_XML_LECTURE_PORTABLE) &&                                \
    (defined(ANALYSEUR_XML_FENETRE_FREADPTR) ||                                \
     defined(ANALYSEUR_XML_FENETRE_GLIBC))
#define FENETRE_DU_FLUX 1
const unsigned char pas_de_fenetre = 0;
#endif

#if defined(FENETRE_DU_FLUX) && defined(ANALYSEUR_XML_FENETRE_FREADPTR)

// Where the window began: the stream's read pointer, moved on by what the
// lexer read when the window is given back.
const unsigned char *debut_fenetre;

void prend_fenetre() {
    size_t n = 0;
    const char *p = __freadptr(yyin, &n);
    if (p == nullptr) {
        lu = lu_fin = debut_fenetre = &pas_de_fenetre;
    } else {
        lu = debut_fenetre = reinterpret_cast<const unsigned char *>(p);
        lu_fin = lu + n;
    }
}

void rend_fenetre() {
    if (lu != debut_fenetre)
        __freadptrinc(yyin, static_cast<size_t>(lu - debut_fenetre));
    debut_fenetre = lu;
}

#elif defined(FENETRE_DU_FLUX) // glibc's

void prend_fenetre() {
    lu = reinterpret_cast<const unsigned char *>(yyin->_IO_read_ptr);
    lu_fin = reinterpret_cast<const unsigned char *>(yyin->_IO_read_end);
    if (lu == nullptr)
        lu = lu_fin = &pas_de_fenetre;
}

void rend_fenetre() {
    if (lu != &pas_de_fenetre)
        yyin->_IO_read_ptr =
            const_cast<char *>(reinterpret_cast<const char *>(lu));
}

#else

unsigned char octet_seul;

void prend_fenetre() {
    lu = lu_fin = &octet_seul + 1;
}

void rend_fenetre() {
    if (lu != lu_fin)
        ungetc(*lu, yyin);
    lu = lu_fin;
}

#endif

// The window is empty: refills it with the stream's next bytes.  False at
// the end of input; a failed read is not the end of the input, it ends the
// process.
[[gnu::noinline]] bool recharge() {
    rend_fenetre();
    int c = getc_unlocked(yyin);
    if (c == EOF) {
        if (ferror(yyin))
            erreur_lecture();
        prend_fenetre();
        return false;
    }
#ifdef FENETRE_DU_FLUX
    ungetc(c, yyin); // steps the stream back over c: the window starts at it
    prend_fenetre();
#else
    octet_seul = static_cast<unsigned char>(c);
    lu = &octet_seul;
    lu_fin = lu + 1;
#endif
    return true;
}

// The next byte of the input, EOF at its end.
[[gnu::always_inline]] inline int octet() {
    if (lu == lu_fin && !recharge()) [[unlikely]]
        return EOF;
    return *lu++;
}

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

// The bytes that end a skip, and the newline, which a skip counts: the
// blanks between tokens, and the content of an element up to its next tag.
constexpr unsigned char ARRET = 0x10;
struct table_saut {
    unsigned char de[256] = {};
};

constexpr table_saut blancs = [] {
    table_saut t;
    for (unsigned char &k : t.de)
        k = ARRET;
    t.de[0x20] = t.de[0x09] = 0; // space, tab
    t.de[0x0A] = 1;              // newline
    return t;
}();

constexpr table_saut contenu = [] {
    table_saut t;
    t.de[0x3C] = t.de[0x3E] = ARRET; // '<', '>'
    t.de[0x0A] = 1;                  // newline
    return t;
}();

// The rest of a text token: every byte up to a blank, '<' or '>'.  It
// counts no newline, since a newline ends it.
constexpr table_saut mot = [] {
    table_saut t;
    t.de[0x20] = t.de[0x09] = t.de[0x0A] = ARRET; // space, tab, newline
    t.de[0x3C] = t.de[0x3E] = ARRET;              // '<', '>'
    return t;
}();

// The sum of the entries of the N bytes from p: ARRET or more when one of
// them stops a skip (N newlines cannot reach ARRET), else their newlines.
template <const table_saut &t, int N> unsigned somme(const unsigned char *p) {
    unsigned s = 0;
    for (int k = 0; k < N; ++k)
        s += t.de[p[k]];
    return s;
}

#if defined(__SSE2__) && !defined(ANALYSEUR_XML_SANS_SSE2)
#define AVEC_SSE2 1
#endif

#ifdef AVEC_SSE2

// Skips in blocks of sixteen bytes, with SSE2 (which every x86-64 has).
// A block's bytes that stop the skip, and its newlines, are each one
// compare away; the stop is the lowest bit of the compare's mask.  The
// newlines are counted without a popcount (not in the x86-64 baseline): each
// block's newline lanes, -1 where a newline is, are subtracted from sixteen
// byte counters, which are summed at the stop, or after 254 blocks at most,
// before a counter could wrap.  Only whole blocks inside [p, fin) are loaded;
// the last bytes of the window go to the table loop, as they do where SSE2 is
// absent or the build asks for the portable skips
// (ANALYSEUR_XML_SANS_SSE2).

// The lanes of `v` that hold '<' (0x3C) or '>' (0x3E), the only bytes that
// OR 2 makes 0x3E.
inline __m128i chevrons(__m128i v) {
    return _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)),
                          _mm_set1_epi8(0x3E));
}

// What a block of sixteen bytes is to the skip of `t`: a vector of lanes,
// given the block `v` and its newline lanes `nl`, and the mask of the
// lanes that stop the skip.  The blanks' skip goes on over spaces, tabs and
// newlines, and its vector holds those lanes; the content's skip stops at
// '<' and '>', and a text token's at those and the blanks, and their
// vectors hold the stops.  Two blocks' vectors combine into one that tells
// whether either holds a stop.
template <const table_saut &t> struct blocs_du_saut {
    static constexpr bool blancs_ = &t == &blancs;

    static __m128i voies(__m128i v, __m128i nl) {
        __m128i espaces =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))),
                         nl);
        if constexpr (blancs_)
            return espaces;
        else if constexpr (&t == &mot)
            return _mm_or_si128(espaces, chevrons(v));
        else
            return chevrons(v);
    }
    static __m128i ensemble(__m128i a, __m128i b) {
        return blancs_ ? _mm_and_si128(a, b) : _mm_or_si128(a, b);
    }
    static unsigned arrets(__m128i voies) {
        unsigned m = static_cast<unsigned>(_mm_movemask_epi8(voies));
        return blancs_ ? m ^ 0xFFFFU : m;
    }
};

// The sum of the sixteen byte counters.
inline long long somme_des_compteurs(__m128i compteurs) {
    __m128i s = _mm_sad_epu8(compteurs, _mm_setzero_si128());
    return _mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8));
}

// Lanes 0 to i - 1 of the block at `premieres + 16 - i`.
alignas(16) constexpr unsigned char premieres[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// One block: true when it holds the stop, its lanes then in `nl` and
// `voies`; false with its newlines counted and `p` past it.
template <const table_saut &t>
[[gnu::always_inline]] inline bool
un_bloc(const unsigned char *&p, __m128i saut_de_ligne, __m128i &compteurs,
        __m128i &nl, __m128i &voies) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    nl = _mm_cmpeq_epi8(v, saut_de_ligne);
    voies = blocs_du_saut<t>::voies(v, nl);
    if (blocs_du_saut<t>::arrets(voies) != 0)
        return true;
    compteurs = _mm_sub_epi8(compteurs, nl);
    p += 16;
    return false;
}

// Skips the whole blocks of [p, fin) that hold no byte stopping `t`,
// adding their newlines to `lignes`.  Returns the stop, with the newlines
// before it added too, or, when no whole block holds one, the first byte
// of the last fewer than sixteen: `arret` tells which.  Most runs end in
// their first two blocks, which go one at a time; the rest goes two blocks
// at a time, the counters summed every 126 pairs, before any could wrap.
template <const table_saut &t>
[[gnu::always_inline]] inline const unsigned char *
saute_par_blocs(const unsigned char *p, const unsigned char *fin,
                long long &lignes, bool &arret) {
    using b = blocs_du_saut<t>;
    const __m128i saut_de_ligne = _mm_set1_epi8('\n');
    size_t blocs = static_cast<size_t>(fin - p) / 16;
    __m128i compteurs = _mm_setzero_si128();
    // the block that holds the stop: its newlines and its lanes
    __m128i nl;
    __m128i voies;
    for (int k = 0; k < 2 && blocs != 0; ++k, --blocs)
        if (un_bloc<t>(p, saut_de_ligne, compteurs, nl, voies))
            goto arret_dans_le_bloc;
    while (blocs >= 2) {
        size_t paires = blocs / 2 < 126 ? blocs / 2 : 126;
        blocs -= 2 * paires;
        do {
            __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            __m128i v1 =
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
            __m128i nl0 = _mm_cmpeq_epi8(v0, saut_de_ligne);
            __m128i nl1 = _mm_cmpeq_epi8(v1, saut_de_ligne);
            __m128i voies0 = b::voies(v0, nl0);
            __m128i voies1 = b::voies(v1, nl1);
            if (b::arrets(b::ensemble(voies0, voies1)) != 0) {
                if (b::arrets(voies0) != 0) {
                    nl = nl0;
                    voies = voies0;
                } else {
                    compteurs = _mm_sub_epi8(compteurs, nl0);
                    p += 16;
                    nl = nl1;
                    voies = voies1;
                }
                goto arret_dans_le_bloc;
            }
            compteurs = _mm_sub_epi8(compteurs, nl0);
            compteurs = _mm_sub_epi8(compteurs, nl1);
            p += 32;
        } while (--paires != 0);
        // 254 newlines at most in a lane, with the first two blocks
        lignes += somme_des_compteurs(compteurs);
        compteurs = _mm_setzero_si128();
    }
    if (blocs != 0 && un_bloc<t>(p, saut_de_ligne, compteurs, nl, voies))
        goto arret_dans_le_bloc;
    lignes += somme_des_compteurs(compteurs);
    arret = false;
    return p;

arret_dans_le_bloc : {
    unsigned i = static_cast<unsigned>(__builtin_ctz(b::arrets(voies)));
    __m128i avant =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(premieres + 16 - i));
    compteurs = _mm_sub_epi8(compteurs, _mm_and_si128(nl, avant));
    lignes += somme_des_compteurs(compteurs);
    arret = true;
    return p + i;
}
}

#endif

// Skips the bytes of the window [debut, fin) up to the first that `t` marks
// ARRET, adding the newlines it passes to nb_ligne: true with `debut` at
// that byte, false at the end of input; a refill moves the window.  Whole
// blocks of sixteen go first where the build has them; the rest is looked
// up in the table by sums of entries: four bytes at a time first, since
// most runs are short, then eight at a time; the group that holds the stop
// is halved once and its last bytes taken one at a time.
template <const table_saut &t>
[[gnu::always_inline]] inline bool saute(const unsigned char *&debut,
                                         const unsigned char *&fin_fenetre) {
    long long lignes = 0;
    for (;;) {
        const unsigned char *p = debut;
        const unsigned char *const fin = fin_fenetre;
        unsigned s;
#ifdef AVEC_SSE2
        bool arret;
        p = saute_par_blocs<t>(p, fin, lignes, arret);
        if (arret) {
            debut = p;
            nb_ligne += lignes;
            return true;
        }
#endif
        for (int n = 0; n < 3 && fin - p >= 4; ++n, p += 4) {
            if ((s = somme<t, 4>(p)) >= ARRET)
                goto un_par_un;
            lignes += s;
        }
        for (; fin - p >= 8; p += 8) {
            if ((s = somme<t, 8>(p)) >= ARRET)
                break;
            lignes += s;
        }
        if (fin - p >= 4 && (s = somme<t, 4>(p)) < ARRET) {
            lignes += s;
            p += 4;
        }
    un_par_un:
        for (; p != fin; ++p) {
            unsigned char k = t.de[*p];
            if (k == ARRET) {
                debut = p;
                nb_ligne += lignes;
                return true;
            }
            lignes += k;
        }
        lu = p;
        bool encore = recharge();
        debut = lu;
        fin_fenetre = lu_fin;
        if (!encore) {
            nb_ligne += lignes;
            return false;
        }
    }
}

// Skips blanks, counting newlines: 0 when another byte follows (it stays
// unread, at `lu`), -1 at end of input.  Skipped bytes never enter yytext.
int mangeEspaces() {
    return saute<blancs>(lu, lu_fin) ? 0 : -1;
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
            saute<mot>(lu, lu_fin);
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
// The parser knows at each step what kind of token comes next, and the
// plain build reads the common forms there with a shortcut: a loop over
// the window with the same effect on the input, nb_ligne, inTag and cc as
// the yylex calls it stands for.  The text of an element, which the tree
// does not keep, is skipped in one loop that only counts newlines instead
// of being read word by word into yytext; a tag that the window holds
// whole is read in place, its name copied once into the tree, or compared
// where it lies with the name it closes; the newline and indentation that
// follow a closing tag in a pretty-printed document are taken, with the '<'
// after them, before the skip's loop and its set-up.  Whatever a shortcut
// does not recognise (a tag cut by the end of the window, blanks inside a
// tag, any token that leads to an error) it leaves untouched to the
// parser's rules, which read it token by token.  With the trace on, every
// token goes through yylex, so the trace shows each one.
//
// With SSE2, a short name and its '>' are found and copied as one block of
// sixteen bytes, and that block, cut after the '>', is kept with the open
// element, so that its closing tag is compared as one block too.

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
        ::libre = libre;
        ::cc = cc;
    }
    void reprend() {
        p = lu;
        fin = lu_fin;
        dernier_bloc = reinterpret_cast<uintptr_t>(fin) - 16;
        libre = ::libre;
        cc = ::cc;
    }
};

// A skip, from the parser's loop; a refill moves the window.
template <const table_saut &t>
[[gnu::always_inline]] inline bool saute(curseur &c) {
    bool encore = saute<t>(c.p, c.fin);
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

// An element whose closing tag the parser awaits.  With SSE2, when its
// opening tag was read as one block, `debut` holds the tag's `longueur`
// bytes `name>`, then zero bytes, and `masque` 0xFF in those lanes, 0 in
// the others.  Otherwise `masque` is all zero and `debut` is not: no bytes
// match them.
struct ouvert {
    noeud *x;
#ifdef AVEC_SSE2
    size_t longueur;
    __m128i debut;
    __m128i masque;
#endif
};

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

#ifdef AVEC_SSE2

// The lanes of `v` that a name read as one block cannot hold: '<', '>' and
// every byte up to 0x20 (the blanks, NUL, and the control bytes, which a
// name may hold but only the byte-by-byte reading takes).
inline unsigned hors_nom(__m128i v) {
    __m128i bas = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x20)), v);
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(chevrons(v), bas)));
}

// An opening tag's `name>` just after the '<', as one block: when the
// window holds sixteen bytes, the pool's free space sixteen and a node, and
// the first byte the name cannot hold is a '>' within the first fourteen,
// the whole block goes to the pool, where a NUL replaces the '>', and the
// block cut after the '>' goes to `o`.  The name, or null with nothing
// read; the window then holds two bytes more.
[[gnu::always_inline]] inline char *ouvrante_en_bloc(curseur &c, ouvert &o) {
    if (!c.bloc_lisible() || c.libre.taille() < 16 + sizeof(noeud))
        return nullptr;
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c.p));
    // The first byte the name cannot hold, 16 when there is none: it must
    // be a '>' after one byte at least and before the block's last two, so
    // that the block also holds the two bytes after the tag.
    unsigned i = static_cast<unsigned>(__builtin_ctz(hors_nom(v) | 0x10000U));
    if (i - 1 >= 13 || c.p[i] != '>')
        return nullptr;
    char *nom = c.libre.bas;
    c.libre.bas += i + 1;
    DEPOISONNE(nom, 16);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(nom), v);
    nom[i] = '\0';
    EMPOISONNE(nom + i + 1, 15 - i);
    __m128i jusqu_au_chevron =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(premieres + 15 - i));
    o.debut = _mm_and_si128(v, jusqu_au_chevron);
    o.masque = jusqu_au_chevron;
    o.longueur = i + 1;
    c.p += i + 1;
    return nom;
}

// A closing tag's `name>` just after the '</', compared as one block with
// the opening tag's kept in `o`: true, read, and the window holds two bytes
// more; false with nothing read.
[[gnu::always_inline]] inline bool fermante_en_bloc(curseur &c,
                                                    const ouvert &o) {
    if (!c.bloc_lisible())
        return false;
    __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c.p));
    if (_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_and_si128(w, o.masque), o.debut)) != 0xFFFF)
        return false;
    c.p += o.longueur;
    return true;
}

#endif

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

// The blanks that pretty-printed documents put after a tag, a newline and
// the next line's indentation, before the skips and their set-up: at c.p,
// a newline or not, then spaces and tabs.  They are read, their newline
// counted, and true returned when a '<' follows them, read too, and the
// window holds the byte after it; false otherwise, some of the blanks
// perhaps read, which the skips then go on from.  With SSE2 the run is
// found in a block of sixteen bytes, or two for a deep indentation, which
// the window must hold; the '<' must not be a block's last byte.
#ifdef AVEC_SSE2
// The lanes of `v` that hold a space or a tab.
inline unsigned espaces_et_tabulations(__m128i v) {
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                     _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')))));
}

[[gnu::always_inline]] inline bool retrait_puis_chevron(curseur &c) {
    // seventeen bytes: the newline, if there is one, and a block after it
    if (reinterpret_cast<uintptr_t>(c.p) >= c.dernier_bloc)
        return false;
    unsigned saut = *c.p == '\n';
    nb_ligne += saut;
    const unsigned char *p = c.p + saut;
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    // the first byte of the block past the run, 16 when there is none
    auto i = static_cast<unsigned>(__builtin_ctz(~espaces_et_tabulations(v)));
    c.p = p + i;
    if (i > 14) [[unlikely]] {
        // all blanks, or a '<' in the last lane: a deep indentation may
        // end in the next block
        if (i != 16 || !c.bloc_lisible())
            return false;
        v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c.p));
        i = static_cast<unsigned>(__builtin_ctz(~espaces_et_tabulations(v)));
        c.p += i;
        if (i > 14)
            return false;
    }
    if (*c.p != '<')
        return false;
    ++c.p;
    return true;
}
#else
[[gnu::always_inline]] inline bool retrait_puis_chevron(curseur &c) {
    const unsigned char *p = c.p;
    const unsigned char *const fin = c.fin;
    if (p != fin && *p == '\n') {
        ++nb_ligne;
        ++p;
    }
    while (p != fin && (*p == ' ' || *p == '\t'))
        ++p;
    c.p = p;
    if (fin - p < 2 || *p != '<')
        return false;
    ++c.p;
    return true;
}
#endif

// The token after an opening tag, and the text tokens after it, which
// LCHAINE would read and drop: every byte up to the next '<' or '>', or to
// the end of input, counting newlines.
[[gnu::always_inline]] inline int lit_contenu(curseur &c) {
    if (!raccourcis())
        return yylex(c);
    if (c.p == c.fin || *c.p != '<') { // an element with text
        if (!saute<contenu>(c))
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
            if ((c.p == c.fin || *c.p != '<') && !saute<blancs>(c))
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

#ifdef AVEC_SSE2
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
#endif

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
#ifdef AVEC_SSE2

// With SSE2 as one block, which nearly always works, or else the long way
// out of the parser's loop, on the module's state.
[[gnu::noinline]] char *nom_ouvrant() {
    curseur c;
    c.reprend();
    char *nom = nom_ouvrant(c);
    c.rend();
    return nom;
}

[[gnu::noinline]] char *nom_fermant(const char *ouvrant) {
    curseur c;
    c.reprend();
    char *nom = nom_fermant(c, ouvrant);
    c.rend();
    return nom;
}

[[gnu::always_inline]] inline char *ouvrante(curseur &c, ouvert &o) {
    char *nom = raccourcis() ? ouvrante_en_bloc(c, o) : nullptr;
    if (nom != nullptr) {
        c.cc = apres_un_bloc<lit_contenu>(c);
        return nom;
    }
    o.masque = _mm_setzero_si128();
    o.debut = _mm_set1_epi8(1);
    c.rend();
    nom = nom_ouvrant();
    c.reprend();
    c.cc = lit_contenu(c);
    return nom;
}

[[gnu::always_inline]] inline char *fermante(curseur &c, const ouvert &o) {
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

#else

[[gnu::always_inline]] inline char *ouvrante(curseur &c, ouvert &) {
    char *nom = nom_ouvrant(c);
    c.cc = lit_contenu(c);
    return nom;
}

[[gnu::always_inline]] inline char *fermante(curseur &c, const ouvert &o) {
    char *nom = nom_fermant(c, o.x->nom);
    c.cc = lit_apres_fermante(c);
    return nom;
}

#endif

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
    // Only a document's first token can be other than '<' where B starts.
    trace("<B>");
    if (c.cc != DEBUT_BO)
        erreur_au(c, "B");
    for (;;) {
        if (c.cc == DEBUT_BO) {
            // B, up to its LB: the opening tag and the text after it.
            ouvert &o = ouverts.nouveau();
            noeud *x = feuille(c.libre, BO(c, o));
            nb_vivants += 2; // the node and its name
            o.x = x;
            LCHAINE(c);
            ajoute_fils((&o)[-1].x, x);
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

#ifdef ANALYSEUR_XML_FIN_RATTRAPABLE
noeud *analyseur_xml() {
    const etat_du_pool avant = etat_du_pool_actuel();
    try {
        return document();
    } catch (const fin_en_erreur &) {
        revient_a(avant); // B's stack of open elements is already released
        rend_yytext();
        throw;
    }
}
#else
noeud *analyseur_xml() {
    return document();
}
#endif

// ---------------------------------------------------------------------------
// Reader diagnostics

void nom_token(int token, char *nom, char *valeur) {
    static const char *const noms[] = {"CHEVRON_FERMANT", "DEBUT_BF",
                                       "DEBUT_BO", "CHAINE"};
    strcpy(nom, "symbole");
    if (token >= CHEVRON_FERMANT && token <= CHAINE)
        strcpy(valeur, noms[token - CHEVRON_FERMANT]);
}
