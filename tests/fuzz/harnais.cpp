// SPDX-License-Identifier: MIT
// Fuzz harness: the real reader and comparison on arbitrary bytes.
//
// The input is split at its first '|' into two documents; with no '|', the
// whole input is both documents.  Each is read by analyseur_xml from a
// memory stream, exactly as the tool reads a file, then the trees are
// compared with the trace off and on, and released.
//
// Everything runs in this process, input after input: the module is built
// with ANALYSEUR_XML_FIN_RATTRAPABLE, so that a syntax error, a tag
// mismatch or a failed allocation, its message written, throws instead of
// ending the process, the failed reading undone.  An input whose reading
// fails ends there, as the tool does: the harness writes the reader's
// message on standard error and its status is 1 (the status of the last
// input, under afl-fuzz).  A fault is a crash: a sanitizer report, a
// signal, or one of the checks below that calls abort():
//   - the reader as the tool runs it (trace off: shortcuts over the stream's
//     buffer), the reader that takes every token through yylex (trace on)
//     and the witness, the module built as another flavour (temoin.cpp),
//     end alike on each document: the same tree or the same message, and,
//     whether the reading failed or not, the stream left at the same place
//     with the same bytes unread.  The first and the witness read through a
//     stream buffer whose size depends on the input (1 to 61 bytes) for two
//     inputs in three, so that refills fall everywhere; a reading writes a
//     message exactly when it fails;
//   - the comparison gives one verdict whether traced or not, in either
//     order of the trees, and every tree equals itself; its trace is, byte
//     for byte, the pairs that a walk of both trees written here expects
//     (see trace_attendue), and its verdict that walk's;
//   - two trees are equal exactly when affiche_arbre prints them alike (a
//     name holds no '<' and no '>', and an opening one never starts with
//     '/', so the printed form tells every tree apart);
//   - the tree printed by affiche_arbre reads back as an equal tree, and so
//     do copies of both trees read one after the other from one stream
//     while the first trees live;
//   - all of this with the end of the reader's first block of storage put,
//     by a long name taken before the input is read, at a place that
//     depends on the input: so that readings, failed ones among them, and
//     releases cross into the next block everywhere (see bourre);
//   - once an input is done, whether its reading failed or not, the heap
//     holds exactly what it held before (AddressSanitizer builds only: it
//     counts the bytes in use), so that nothing of an input, the reader's
//     blocks among it, outlives it.
//
// The harness links the module built with the trace, whose switch DEBUG is
// then a variable: it is 0 but in the token-by-token reading, whose trace
// goes to a stream that throws it away.  The reader's messages go to a
// stream that keeps them in a fixed buffer, and the harness's own streams
// are made before the first input, so that the harness allocates nothing
// that lives from one input to the next.
//
// Under afl-fuzz (built with afl-clang-fast++) the inputs come in through
// AFL++'s persistent loop.  Run on one input: harnais FILE, or
// harnais < FILE.
#include "analyseur_xml.h"
#include "temoin.h"

#ifndef ANALYSEUR_XML_FIN_RATTRAPABLE
#error "build the harness and its module with -DANALYSEUR_XML_FIN_RATTRAPABLE"
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef ANALYSEUR_XML_AVEC_ASAN
// From the sanitizer runtime (g++ ships no header declaring it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#ifdef __AFL_FUZZ_TESTCASE_LEN
__AFL_FUZZ_INIT();
#endif

namespace {

// The verbose trace writes the depth in blanks on every line, so its length
// grows with the square of the nesting: past this size an input is cut, or
// deep inputs would only measure the writing of blanks.
constexpr size_t taille_max = size_t{1} << 16;

// The bytes of copies read per input past the first pair (see copies).
constexpr size_t taille_copies = 512;

// Written straight to file descriptor 2: standard error may be the capture
// below when a check fails.
void verifie(bool condition, const char *quoi) {
    if (!condition) {
        dprintf(STDERR_FILENO, "harnais : %s\n", quoi);
        abort();
    }
}

// How one reading of a document ended, seen from outside the reader.
struct fin_de_lecture {
    std::string arbre;   // affiche_arbre's output, then the stream's rest
    std::string message; // standard error
    int statut;          // 1 when the reader failed, as the tool's status
    bool operator==(const fin_de_lecture &) const = default;
};

void montre(const char *quoi, const fin_de_lecture &l) {
    dprintf(STDERR_FILENO,
            "%s : statut %d, message \"%s\", arbre et reste \"%s\"\n", quoi,
            l.statut, l.message.c_str(), l.arbre.c_str());
}

// Standard error while a document is read: the reader's message, kept in a
// fixed buffer.  A message holds at most the two names of a mismatch, which
// come from one document.
char message_lu[taille_max + 256];
size_t taille_message;
FILE *capture;

ssize_t garde_message(void *, const char *octets, size_t taille) {
    verifie(taille <= sizeof message_lu - taille_message,
            "message trop long pour la capture");
    memcpy(message_lu + taille_message, octets, taille);
    taille_message += taille;
    return static_cast<ssize_t>(taille);
}

// The standard output of the harness: the trace of the token-by-token
// reading, which nothing reads.
ssize_t jette(void *, const char *, size_t taille) {
    return static_cast<ssize_t>(taille);
}

// One line of the comparison's trace: the depth in blanks, the first
// tree's name, the arrow, the second's, a newline.
struct ligne_attendue {
    size_t profondeur;
    const char *nom1;
    size_t taille1;
    const char *nom2;
    size_t taille2;
};

constexpr char fleche[] = " <------------> ";

// The pairs that comparing `a` with `b` shows, in order, and its verdict:
// the pair of roots; if their names differ, nothing more; else the pairs
// of their children, first with first and so on, each compared the same
// way, one level deeper, until a pair differs or either runs out of
// children.  The trees are equal when no pair differs and both run out at
// once.  Written apart from the module's walk, with a stack of the next
// children to pair at each level.
int trace_attendue(const noeud *a, const noeud *b,
                   std::vector<ligne_attendue> &lignes) {
    struct niveau {
        const noeud *x;
        const noeud *y;
    };
    std::vector<niveau> niveaux;
    for (;;) {
        lignes.push_back(
            {niveaux.size(), a->nom, strlen(a->nom), b->nom, strlen(b->nom)});
        if (strcmp(a->nom, b->nom) != 0)
            return 0;
        niveaux.push_back({a->premier_fils, b->premier_fils});
        for (;;) {
            if (niveaux.empty())
                return 1;
            niveau &n = niveaux.back();
            if (n.x != nullptr && n.y != nullptr)
                break;
            if (n.x != n.y)
                return 0;
            niveaux.pop_back();
        }
        niveau &n = niveaux.back();
        a = n.x;
        b = n.y;
        n.x = n.x->suiv;
        n.y = n.y->suiv;
    }
}

// A stream that keeps nothing of what is written to it, but holds it byte
// by byte against the lines of `trace_prevue`, as it comes: the trace of a
// deep tree is long (the depth in blanks on every line).  `trace_conforme`
// falls at the first byte that differs, or that comes past the end.
const std::vector<ligne_attendue> *trace_prevue;
size_t ligne_vue; // the line the next byte belongs to
size_t octet_vu;  // and its place in that line
bool trace_conforme;
FILE *verificateur;

// The bytes of line `l` from its byte `i` on that lie in one piece of it (a
// run of the depth's blanks, a name, the arrow or the newline); their
// count in `n`.
const char *morceau_prevu(const ligne_attendue &l, size_t i, size_t &n) {
    static const char blancs[] =
        "                                                                ";
    if (i < l.profondeur) {
        n = std::min(l.profondeur - i, sizeof blancs - 1);
        return blancs;
    }
    i -= l.profondeur;
    if (i < l.taille1) {
        n = l.taille1 - i;
        return l.nom1 + i;
    }
    i -= l.taille1;
    if (i < sizeof fleche - 1) {
        n = sizeof fleche - 1 - i;
        return fleche + i;
    }
    i -= sizeof fleche - 1;
    if (i < l.taille2) {
        n = l.taille2 - i;
        return l.nom2 + i;
    }
    n = 1;
    return "\n";
}

ssize_t verifie_trace(void *, const char *octets, size_t taille) {
    const std::vector<ligne_attendue> &lignes = *trace_prevue;
    for (size_t k = 0; k < taille && trace_conforme;) {
        if (ligne_vue == lignes.size()) {
            trace_conforme = false;
            break;
        }
        const ligne_attendue &l = lignes[ligne_vue];
        size_t n;
        const char *prevu = morceau_prevu(l, octet_vu, n);
        n = std::min(n, taille - k);
        if (memcmp(octets + k, prevu, n) != 0)
            trace_conforme = false;
        k += n;
        octet_vu += n;
        if (octet_vu ==
            l.profondeur + l.taille1 + sizeof fleche - 1 + l.taille2 + 1) {
            ++ligne_vue;
            octet_vu = 0;
        }
    }
    return static_cast<ssize_t>(taille);
}

// The name that fills the reader's first block (see bourre), longer than
// that block; cut where needed by a NUL put there for a moment.
char remplissage[size_t{1} << 17];

// What the harness keeps from one input to the next, made once: its streams,
// and the text of the filling name.
void prepare() {
    memset(remplissage, 'x', sizeof remplissage - 1);
    static char tampon_sortie[1 << 16], tampon_verificateur[1 << 12];
    FILE *rien = fopencookie(nullptr, "w", {nullptr, jette, nullptr, nullptr});
    verificateur =
        fopencookie(nullptr, "w", {nullptr, verifie_trace, nullptr, nullptr});
    capture =
        fopencookie(nullptr, "w", {nullptr, garde_message, nullptr, nullptr});
    verifie(rien != nullptr && verificateur != nullptr && capture != nullptr,
            "fopencookie");
    setvbuf(rien, tampon_sortie, _IOFBF, sizeof tampon_sortie);
    setvbuf(verificateur, tampon_verificateur, _IOFBF,
            sizeof tampon_verificateur);
    setvbuf(capture, nullptr, _IONBF, 0); // every message whole at once
    stdout = rien;
}

// Runs `lecture`, which reads a document and says whether it did, with
// standard error captured into `message`.
template <class F> bool en_capturant(std::string &message, F lecture) {
    taille_message = 0;
    FILE *erreur = stderr;
    stderr = capture;
    bool lu = lecture();
    stderr = erreur;
    message.assign(message_lu, taille_message);
    verifie(lu == message.empty(),
            "le lecteur écrit un message sans échouer, ou échoue sans un");
    return lu;
}

// Reads one document from `f`, standard error captured: the root, or null
// when the reader failed, its message then in `message`.
noeud *lit_en_capturant(FILE *f, std::string &message) {
    yyin = f;
    noeud *racine = nullptr;
    en_capturant(message, [&] {
        try {
            racine = analyseur_xml();
        } catch (const fin_en_erreur &) {
        }
        return racine != nullptr;
    });
    return racine;
}

FILE *flux_de(const char *octets, size_t taille) {
    FILE *f = fmemopen(const_cast<char *>(octets), taille, "r");
    verifie(f != nullptr, "fmemopen");
    return f;
}

// Reads text that the harness wrote from trees: it cannot fail.
noeud *relit(FILE *f) {
    std::string message;
    noeud *racine = lit_en_capturant(f, message);
    verifie(racine != nullptr, "l'arbre affiché ne se relit pas");
    return racine;
}

// compare_arbres with the trace on, its trace and its verdict held against
// those trace_attendue expects.
int compare_trace(noeud *a, noeud *b) {
    std::vector<ligne_attendue> lignes;
    int attendu = trace_attendue(a, b, lignes);
    trace_prevue = &lignes;
    ligne_vue = 0;
    octet_vu = 0;
    trace_conforme = true;
    FILE *sortie = stdout;
    stdout = verificateur;
    int verdict = compare_arbres(a, b, 1);
    verifie(fflush(verificateur) == 0, "trace");
    stdout = sortie;
    if (!trace_conforme || ligne_vue != lignes.size() || octet_vu != 0) {
        dprintf(STDERR_FILENO,
                "harnais : trace : ligne %zu sur %zu attendues\n",
                ligne_vue + 1, lignes.size());
        verifie(false, "la trace de la comparaison diffère de celle attendue");
    }
    verifie(verdict == attendu, "le verdict diffère de celui attendu");
    return verdict;
}

// What affiche_arbre prints for `racine`.
std::vector<char> affichage(noeud *racine) {
    char *texte = nullptr;
    size_t taille = 0;
    FILE *f = open_memstream(&texte, &taille);
    verifie(f != nullptr, "open_memstream");
    FILE *sortie = stdout;
    stdout = f;
    affiche_arbre(racine);
    stdout = sortie;
    verifie(fclose(f) == 0, "affichage en mémoire");
    std::vector<char> v(texte, texte + taille);
    free(texte);
    return v;
}

bool contient(const std::vector<char> &v, const char *motif) {
    size_t n = strlen(motif);
    for (size_t i = 0; i + n <= v.size(); ++i)
        if (memcmp(v.data() + i, motif, n) == 0)
            return true;
    return false;
}

// A name that starts with NUL is empty and prints as "<>", which is not a
// tag: such a tree has no text that reads back.  No other name can hold '<'
// or '>'.
void relit_l_affichage(noeud *racine) {
    std::vector<char> texte = affichage(racine);
    if (contient(texte, "<>"))
        return;
    FILE *f = flux_de(texte.data(), texte.size());
    noeud *relu = relit(f);
    fclose(f);
    verifie(compare_arbres(racine, relu, 0) == 1, "l'arbre relu diffère");
    verifie(affichage(relu) == texte, "l'arbre relu s'affiche autrement");
    libere_arbre(relu);
}

// Copies of both trees, read one after the other from a single stream
// while the first trees live, and released in an order that depends on the
// input.  A copy is the tree as affiche_arbre prints it, then a '>' for the
// token the reader takes after each root: what follows in the stream is the
// next copy.
void copies(noeud *a, noeud *b) {
    std::vector<char> texte_a = affichage(a), texte_b = affichage(b);
    if (contient(texte_a, "<>") || contient(texte_b, "<>"))
        return; // see relit_l_affichage
    size_t n = 1 + taille_copies / (texte_a.size() + texte_b.size() + 2);
    std::vector<char> flux;
    for (size_t k = 0; k < n; ++k) {
        flux.insert(flux.end(), texte_a.begin(), texte_a.end());
        flux.push_back('>');
        flux.insert(flux.end(), texte_b.begin(), texte_b.end());
        flux.push_back('>');
    }
    FILE *f = flux_de(flux.data(), flux.size());
    std::vector<noeud *> arbres;
    for (size_t k = 0; k < 2 * n; ++k)
        arbres.push_back(relit(f));
    fclose(f);
    for (size_t k = 0; k < arbres.size(); ++k)
        verifie(compare_arbres(arbres[k], k % 2 == 0 ? a : b, 0) == 1,
                "une copie diffère de l'original");
    switch ((texte_a.size() + texte_b.size()) % 3) {
    case 0: // oldest first
        for (noeud *x : arbres)
            libere_arbre(x);
        break;
    case 1: // newest first
        for (size_t k = arbres.size(); k-- > 0;)
            libere_arbre(arbres[k]);
        break;
    default: // the copies of the first document, then those of the second
        for (size_t k = 0; k < arbres.size(); k += 2)
            libere_arbre(arbres[k]);
        for (size_t k = 1; k < arbres.size(); k += 2)
            libere_arbre(arbres[k]);
    }
}

// Nodes and names come from blocks of 64 KiB and more, which one small
// document does not fill: names are cut from the bottom of the newest block
// upwards, nodes from its top downwards.  Before an input is read, a name
// that fills the first block but for its last bytes, fewer than `portee`
// and as many as the input makes them, moves the block's end to somewhere
// among the readings of its documents (failed ones too, which must give
// back the block they started), the reading back and the copies.  An empty
// name and a node taken first show by their addresses how much is free;
// the filling name's node hangs below that one, and both go with the
// input's trees.
noeud *bourre(uint32_t empreinte, size_t portee) {
    noeud *sonde = cree_noeud(copie_nom(""));
    uintptr_t bas = reinterpret_cast<uintptr_t>(sonde->nom) + 1;
    uintptr_t haut = reinterpret_cast<uintptr_t>(sonde);
    if (haut < bas + sizeof(noeud) + 1 ||
        haut - bas - sizeof(noeud) - 1 >= sizeof remplissage)
        return sonde; // not the layout described above
    size_t place = haut - bas - sizeof(noeud) - 1;
    size_t longueur = place - empreinte % (portee < place ? portee : place);
    remplissage[longueur] = '\0';
    ajoute_fils(sonde, cree_noeud(copie_nom(remplissage)));
    remplissage[longueur] = 'x';
    return sonde;
}

// A number from every byte of the input (FNV-1a), for the choices made per
// input.
uint32_t empreinte(const char *octets, size_t taille) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < taille; ++i)
        h = (h ^ static_cast<unsigned char>(octets[i])) * 16777619u;
    return h;
}

// Where a reading, failed or not, left the stream: its position and every
// byte still unread.
std::string reste(FILE *f) {
    std::string s = "|";
    s += std::to_string(ftell(f));
    s += '|';
    char octets[4096];
    for (size_t n; (n = fread(octets, 1, sizeof octets, f)) > 0;)
        s.append(octets, n);
    return s;
}

// Reads one document from `f`, and says in `l` how the reading ended: the
// root, or null when it failed.
noeud *lit_et_constate(FILE *f, fin_de_lecture &l) {
    l = {"", "", 1};
    noeud *racine = lit_en_capturant(f, l.message);
    if (racine != nullptr) {
        std::vector<char> texte = affichage(racine);
        l.arbre.assign(texte.begin(), texte.end());
        l.statut = 0;
    }
    l.arbre += reste(f);
    return racine;
}

// Reads the document token by token, with the trace on.
fin_de_lecture lecture_jeton_par_jeton(const char *octets, size_t taille) {
    FILE *f = flux_de(octets, taille);
    fin_de_lecture l;
    DEBUG = 1;
    noeud *racine = lit_et_constate(f, l);
    DEBUG = 0;
    if (racine != nullptr)
        libere_arbre(racine);
    fclose(f);
    return l;
}

// A stream over the document whose buffer is of 1 to 61 bytes for two
// inputs in three, the stream's own otherwise; a small one ends where its
// array ends, so that AddressSanitizer sees a read past it.
FILE *flux_a_petit_tampon(const char *octets, size_t taille) {
    static char tampon[61];
    FILE *f = flux_de(octets, taille);
    if (taille % 3 != 0) {
        size_t n = 1 + (taille + (taille != 0 ? octets[0] & 0xFF : 0)) % 61;
        setvbuf(f, tampon + sizeof tampon - n, _IOFBF, n);
    }
    return f;
}

// Reads the document with the witness, through the same stream buffer as
// lit_confronte's reading.
fin_de_lecture lecture_temoin(const char *octets, size_t taille) {
    FILE *f = flux_a_petit_tampon(octets, taille);
    fin_de_lecture l = {"", "", 1};
    if (en_capturant(l.message, [&] { return lit_temoin(f, l.arbre); }))
        l.statut = 0;
    l.arbre += reste(f);
    fclose(f);
    return l;
}

// Reads the document as the tool does, and holds the outcome against the
// token-by-token reading and the witness's: the root, or null with the
// reader's message in `message`.
noeud *lit_confronte(const char *octets, size_t taille, std::string &message) {
    fin_de_lecture attendu = lecture_jeton_par_jeton(octets, taille);
    fin_de_lecture temoin = lecture_temoin(octets, taille);

    FILE *f = flux_a_petit_tampon(octets, taille);
    fin_de_lecture vu;
    noeud *racine = lit_et_constate(f, vu);
    fclose(f);
    if (!(vu == attendu)) {
        montre("jeton par jeton", attendu);
        montre("raccourcis", vu);
        verifie(false, "les deux lectures ne finissent pas de même");
    }
    if (!(temoin == vu)) {
        montre("raccourcis", vu);
        montre("témoin", temoin);
        verifie(false, "le témoin ne finit pas comme le lecteur");
    }
    message = std::move(vu.message);
    return racine;
}

// The reader's message for an input whose reading failed, as the tool
// writes it.
void ecrit_message(const std::string &message) {
    fwrite(message.data(), 1, message.size(), stderr);
}

// Every check on one input, with the trees it reads; 1 when a document does
// not read, as the tool's status.
int verifie_entree(const char *octets, size_t taille) {
    const char *separateur =
        static_cast<const char *>(memchr(octets, '|', taille));
    size_t taille1 = separateur != nullptr ? separateur - octets : taille;
    const char *doc2 = separateur != nullptr ? separateur + 1 : octets;
    size_t taille2 = separateur != nullptr ? taille - taille1 - 1 : taille;

    // Past the first block's end, allocations go on in the next: where
    // they may be in this input (a document takes a few times its size).
    noeud *bourrage =
        bourre(empreinte(octets, taille), 16 * taille + 4 * taille_copies);
    std::string message;
    noeud *a = lit_confronte(octets, taille1, message);
    if (a == nullptr) {
        libere_arbre(bourrage);
        ecrit_message(message);
        return 1;
    }
    noeud *b = lit_confronte(doc2, taille2, message);
    if (b == nullptr) {
        libere_arbre(a);
        libere_arbre(bourrage);
        ecrit_message(message);
        return 1;
    }

    int verdict = compare_arbres(a, b, 0);
    verifie(verdict == 0 || verdict == 1, "verdict hors de 0 et 1");
    verifie(compare_trace(a, b) == verdict, "le verdict dépend de la trace");
    verifie(compare_arbres(b, a, 0) == verdict, "le verdict dépend de l'ordre");
    verifie(compare_arbres(b, b, 0) == 1, "un arbre diffère de lui-même");
    verifie(verdict == (affichage(a) == affichage(b)),
            "le verdict contredit les arbres affichés");
    verifie(compare_trace(a, a) == 1, "un arbre diffère de lui-même");

    relit_l_affichage(a);
    copies(a, b);

    libere_arbre(a);
    libere_arbre(b);
    libere_arbre(bourrage);
    return 0;
}

int essai(const char *octets, size_t taille) {
    static char vide[1];
    if (taille == 0)
        octets = vide; // fmemopen and memchr want a buffer, even empty
    if (taille > taille_max)
        taille = taille_max;
#ifdef ANALYSEUR_XML_AVEC_ASAN
    size_t en_usage = __sanitizer_get_current_allocated_bytes();
#endif
    int statut = verifie_entree(octets, taille);
    // What each input runs does not depend on those before it: not even
    // when the trace thrown away fills its buffer.
    fflush(stdout);
#ifdef ANALYSEUR_XML_AVEC_ASAN
    verifie(__sanitizer_get_current_allocated_bytes() == en_usage,
            "de la mémoire reste prise après l'entrée");
#endif
    return statut;
}

std::vector<char> lit_tout(FILE *f) {
    std::vector<char> v;
    char tampon[1 << 16];
    size_t n;
    while ((n = fread(tampon, 1, sizeof tampon, f)) > 0)
        v.insert(v.end(), tampon, tampon + n);
    verifie(!ferror(f), "lecture de l'entrée");
    return v;
}

} // namespace

int main(int argc, char **argv) {
    prepare();
    DEBUG = 0; // the reader as the tool runs it (see lit_confronte)
    std::vector<char> entree;
    if (argc > 1) {
        FILE *f = fopen(argv[1], "rb");
        verifie(f != nullptr, "ouverture de l'entrée");
        entree = lit_tout(f);
        fclose(f);
        return essai(entree.data(), entree.size());
    }
#ifdef __AFL_FUZZ_TESTCASE_LEN
    // Outside afl-fuzz the loop runs once, over standard input.
    constexpr unsigned entrees_par_processus = 100000; // then a fresh one
    __AFL_INIT();
    const unsigned char *tampon = __AFL_FUZZ_TESTCASE_BUF;
    int statut = 0;
    while (__AFL_LOOP(entrees_par_processus))
        statut = essai(reinterpret_cast<const char *>(tampon),
                       __AFL_FUZZ_TESTCASE_LEN);
    return statut;
#else
    entree = lit_tout(stdin);
    return essai(entree.data(), entree.size());
#endif
}
