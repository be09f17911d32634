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
//     builds only: it counts the bytes in use);
//   - the reader as the tool runs it (trace off: shortcuts over the stream's
//     buffer) and the reader that takes every token through yylex (trace
//     on, in a child) end alike on each document: the same tree and the
//     stream left at the same place, or the same message.  The first reads
//     in this process, with a stream buffer whose size depends on the input
//     (from one byte up), so that refills fall everywhere; when the reader
//     ends the process, the handler at exit checks its message.
//
// The harness links the module built with the trace, whose switch DEBUG is
// then a variable: it is 0 but in the token-by-token reading (whose trace
// goes to /dev/null with the rest of stdout).
//
// Run on one input: harnais FILE, or harnais < FILE.
#include "analyseur_xml.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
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
bool dans_un_enfant; // set in a child of the harness
}

#ifdef AVEC_ASAN
// A child that the reader ends holds its tree, by design: LeakSanitizer
// has nothing to say about it.
extern "C" int __lsan_is_turned_off() {
    return dans_un_enfant;
}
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

// How one reading of a document ended, seen from outside the reader.
struct fin_de_lecture {
    std::string arbre;   // affiche_arbre's output, then the stream's rest
    std::string message; // standard error
    int statut;
    bool operator==(const fin_de_lecture &) const = default;
};

void montre(const char *quoi, const fin_de_lecture &l) {
    fprintf(stderr, "%s : statut %d, message \"%s\", arbre et reste \"%s\"\n",
            quoi, l.statut, l.message.c_str(), l.arbre.c_str());
}

std::string contenu_fd(int fd) {
    std::string s;
    char tampon[4096];
    ssize_t n;
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, tampon, sizeof tampon)) > 0)
        s.append(tampon, static_cast<size_t>(n));
    close(fd);
    return s;
}

// Set while a document is read in this process, to be held against its
// token-by-token reading; standard error then goes to `capture`.  The
// reading that is expected lives in lit_confronte's frame, which an exit
// from the reader does not unwind.
struct {
    bool en_cours;
    const fin_de_lecture *attendu;
    int capture;
    int erreur_standard;
} confrontation;

void fin_du_processus() {
    verifie(!relecture_en_cours, "l'arbre affiché ne se relit pas");
    if (!confrontation.en_cours)
        return;
    // The reader ended the process while reading: with status 1, and the
    // token-by-token reading must have ended so, with the same message.
    confrontation.en_cours = false;
    fin_de_lecture vu{"", contenu_fd(confrontation.capture), 1};
    dup2(confrontation.erreur_standard, STDERR_FILENO);
    if (!(vu == *confrontation.attendu)) {
        montre("jeton par jeton", *confrontation.attendu);
        montre("raccourcis", vu);
        verifie(false, "les deux lectures ne finissent pas de même");
    }
    fputs(vu.message.c_str(), stderr);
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

// What a reading that returned leaves behind: the tree as affiche_arbre
// prints it, then where the stream was left: its position and every byte
// still unread.
std::string arbre_et_reste(noeud *racine, FILE *f) {
    std::vector<char> texte = affichage(racine);
    std::string s(texte.begin(), texte.end());
    s += '|';
    s += std::to_string(ftell(f));
    s += '|';
    for (int c; (c = getc(f)) != EOF;)
        s += static_cast<char>(c);
    return s;
}

// Reads the document token by token, with the trace on, in a child.
fin_de_lecture lecture_jeton_par_jeton(const char *octets, size_t taille) {
    int sortie = memfd_create("arbre", 0);
    int erreur = memfd_create("message", 0);
    verifie(sortie >= 0 && erreur >= 0, "memfd_create");
    fflush(stdout);
    pid_t pid = fork();
    verifie(pid >= 0, "fork");
    if (pid == 0) {
        dans_un_enfant = true;
        dup2(erreur, STDERR_FILENO);
        FILE *f = fmemopen(const_cast<char *>(octets), taille, "r");
        verifie(f != nullptr, "fmemopen");
        yyin = f;
        DEBUG = 1;
        noeud *racine = analyseur_xml();
        DEBUG = 0;
        std::string s = arbre_et_reste(racine, f);
        verifie(write(sortie, s.data(), s.size()) ==
                    static_cast<ssize_t>(s.size()),
                "écriture du résultat");
        _exit(0);
    }
    int etat = 0;
    verifie(waitpid(pid, &etat, 0) == pid, "waitpid");
    verifie(WIFEXITED(etat), "la lecture jeton par jeton a fini sur un signal");
    return {contenu_fd(sortie), contenu_fd(erreur), WEXITSTATUS(etat)};
}

// Reads the document as the tool does, and holds the outcome against the
// token-by-token reading.  The stream's buffer is of 1 to 61 bytes for two
// inputs in three, the stream's own otherwise.
noeud *lit_confronte(const char *octets, size_t taille) {
    static char tampon[61];
    fin_de_lecture attendu = lecture_jeton_par_jeton(octets, taille);
    int capture = memfd_create("message", 0);
    int erreur_standard = dup(STDERR_FILENO);
    verifie(capture >= 0 && erreur_standard >= 0, "memfd_create");
    dup2(capture, STDERR_FILENO);
    confrontation = {true, &attendu, capture, erreur_standard};

    FILE *f = fmemopen(const_cast<char *>(octets), taille, "r");
    verifie(f != nullptr, "fmemopen");
    if (taille % 3 != 0)
        setvbuf(f, tampon, _IOFBF,
                1 + (taille + (taille != 0 ? octets[0] & 0xFF : 0)) % 61);
    yyin = f;
    noeud *racine = analyseur_xml();

    confrontation.en_cours = false;
    fin_de_lecture vu{arbre_et_reste(racine, f), contenu_fd(capture), 0};
    dup2(erreur_standard, STDERR_FILENO);
    close(erreur_standard);
    fclose(f);
    if (!(vu == attendu)) {
        montre("jeton par jeton", attendu);
        montre("raccourcis", vu);
        verifie(false, "les deux lectures ne finissent pas de même");
    }
    return racine;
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
    noeud *a = lit_confronte(octets, taille1);
    noeud *b = lit_confronte(doc2, taille2);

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
    DEBUG = 0; // the reader as the tool runs it (see lit_confronte)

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
