// Fuzz harness: the real reader and comparison on arbitrary bytes.
//
// The input is split at its first '|' into two documents; with no '|', the
// whole input is both documents.  Each is read by analyseur_xml from a
// memory stream, exactly as the tool reads a file, then the trees are
// compared with the trace off and on, and released.
//
// A syntax error, a tag mismatch or a failed allocation ends the process
// with status 1 and its message, as it does in the tool: under afl-fuzz
// every input runs in a fresh process, so that is a normal end.  A fault is
// a crash: a sanitizer report, a signal, or one of the checks below that
// calls abort():
//   - the comparison gives one verdict whether traced or not, in either
//     order of the trees, and every tree equals itself, its trace showing
//     each of its nodes once;
//   - two trees are equal exactly when affiche_arbre prints them alike (a
//     name holds no '<' and no '>', and an opening one never starts with
//     '/', so the printed form tells every tree apart);
//   - the tree printed by affiche_arbre reads back as an equal tree, and so
//     do copies of both trees read one after the other from one stream
//     while the first trees live;
//   - once every tree is released, the reader holds no memory (AddressSanitizer
//     builds only: it counts the bytes in use).
//
// Run on one input: harnais FILE, or harnais < FILE.
#include "analyseur_xml.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define AVEC_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AVEC_ASAN 1
#endif
#endif
#ifdef AVEC_ASAN
// From the sanitizer runtime (g++ ships no header declaring it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// The verbose trace writes the depth in blanks on every line, so its length
// grows with the square of the nesting: past this size an input is cut, or
// deep inputs would only measure the writing of blanks.
constexpr size_t taille_max = size_t{1} << 16;

// The bytes of copies read per input (see copies): enough for the nodes of
// small names to fill the first block and start the next.
constexpr size_t taille_copies = size_t{1} << 15;

// Set while the reader reads text that affiche_arbre printed: it must not
// end the process then, since that text holds only well-formed trees.
bool relecture_en_cours;

void verifie(bool condition, const char *quoi) {
    if (!condition) {
        fprintf(stderr, "harnais : %s\n", quoi);
        abort();
    }
}

void fin_du_processus() {
    verifie(!relecture_en_cours, "l'arbre affiché ne se relit pas");
}

noeud *lit(const char *octets, size_t taille) {
    FILE *f = fmemopen(const_cast<char *>(octets), taille, "r");
    verifie(f != nullptr, "fmemopen");
    yyin = f;
    noeud *racine = analyseur_xml();
    fclose(f);
    return racine;
}

// A stream that keeps nothing of what is written to it but the count of its
// '<': one per line of the trace, whose names hold none (a name may hold a
// newline, so lines are not counted).
ssize_t compte_paires(void *paires, const char *octets, size_t taille) {
    for (size_t i = 0; i < taille; ++i)
        *static_cast<size_t *>(paires) += octets[i] == '<';
    return static_cast<ssize_t>(taille);
}

// compare_arbres with the trace on; `paires` receives the count of pairs it
// shows.
int compare_trace(noeud *a, noeud *b, size_t &paires) {
    paires = 0;
    FILE *f =
        fopencookie(&paires, "w", {nullptr, compte_paires, nullptr, nullptr});
    verifie(f != nullptr, "fopencookie");
    FILE *sortie = stdout;
    stdout = f;
    int verdict = compare_arbres(a, b, 1);
    stdout = sortie;
    verifie(fclose(f) == 0, "trace");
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
    relecture_en_cours = true;
    noeud *relu = lit(texte.data(), texte.size());
    relecture_en_cours = false;
    verifie(compare_arbres(racine, relu, 0) == 1, "l'arbre relu diffère");
    verifie(affichage(relu) == texte, "l'arbre relu s'affiche autrement");
    libere_arbre(relu);
}

// Nodes and names come from blocks of 64 KiB and more, which one small
// document does not fill.  Copies of both trees, read one after the other
// from a single stream while the first trees live, cross block boundaries
// at offsets that depend on the input, and are released in an order that
// depends on it too; the count of memory in use at the end checks the
// blocks' accounting.  A copy is the tree as affiche_arbre prints it,
// then a '>' for the token the reader takes after each root: what follows
// in the stream is the next copy.
void copies(noeud *a, noeud *b) {
    std::vector<char> texte_a = affichage(a), texte_b = affichage(b);
    if (contient(texte_a, "<>") || contient(texte_b, "<>"))
        return; // see relit_l_affichage
    size_t n = taille_copies / (texte_a.size() + texte_b.size() + 2);
    std::vector<char> flux;
    for (size_t k = 0; k < n; ++k) {
        flux.insert(flux.end(), texte_a.begin(), texte_a.end());
        flux.push_back('>');
        flux.insert(flux.end(), texte_b.begin(), texte_b.end());
        flux.push_back('>');
    }
    FILE *f = fmemopen(flux.data(), flux.size(), "r");
    verifie(f != nullptr, "fmemopen");
    yyin = f;
    std::vector<noeud *> arbres;
    relecture_en_cours = true;
    for (size_t k = 0; k < 2 * n; ++k)
        arbres.push_back(analyseur_xml());
    relecture_en_cours = false;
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

void essai(const char *octets, size_t taille) {
    static char vide[1];
    if (taille == 0)
        octets = vide; // fmemopen and memchr want a buffer, even empty
    if (taille > taille_max)
        taille = taille_max;
    const char *separateur =
        static_cast<const char *>(memchr(octets, '|', taille));
    size_t taille1 = separateur != nullptr ? separateur - octets : taille;
    const char *doc2 = separateur != nullptr ? separateur + 1 : octets;
    size_t taille2 = separateur != nullptr ? taille - taille1 - 1 : taille;

#ifdef AVEC_ASAN
    size_t en_usage = __sanitizer_get_current_allocated_bytes();
#endif
    noeud *a = lit(octets, taille1);
    noeud *b = lit(doc2, taille2);

    int verdict = compare_arbres(a, b, 0);
    verifie(verdict == 0 || verdict == 1, "verdict hors de 0 et 1");
    size_t paires;
    verifie(compare_trace(a, b, paires) == verdict,
            "le verdict dépend de la trace");
    verifie(compare_arbres(b, a, 0) == verdict, "le verdict dépend de l'ordre");
    verifie(compare_arbres(b, b, 0) == 1, "un arbre diffère de lui-même");
    {
        std::vector<char> texte_a = affichage(a), texte_b = affichage(b);
        verifie(verdict == (texte_a == texte_b),
                "le verdict contredit les arbres affichés");
        verifie(compare_trace(a, a, paires) == 1,
                "un arbre diffère de lui-même");
        size_t chevrons = 0;
        for (char c : texte_a)
            chevrons += c == '<';
        verifie(
            2 * paires == chevrons,
            "la trace d'un arbre contre lui-même ne montre pas chaque noeud");
    }

    relit_l_affichage(a);
    copies(a, b);

    libere_arbre(a);
    libere_arbre(b);
#ifdef AVEC_ASAN
    verifie(__sanitizer_get_current_allocated_bytes() == en_usage,
            "de la mémoire reste prise après la libération des arbres");
#endif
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
    // Nothing is meant to reach stdout; its buffer is given now, so that it
    // is not counted as memory the reader kept.
    verifie(freopen("/dev/null", "w", stdout) != nullptr, "/dev/null");
    static char tampon_sortie[BUFSIZ];
    setvbuf(stdout, tampon_sortie, _IOFBF, sizeof tampon_sortie);
    atexit(fin_du_processus);

#ifdef __AFL_HAVE_MANUAL_CONTROL
    __AFL_INIT();
#endif
    std::vector<char> entree;
    if (argc > 1) {
        FILE *f = fopen(argv[1], "rb");
        verifie(f != nullptr, "ouverture de l'entrée");
        entree = lit_tout(f);
        fclose(f);
    } else {
        entree = lit_tout(stdin);
    }
    essai(entree.data(), entree.size());
    return 0;
}
