// Benchmark document generator.
//
//   gen SHAPE MB DIR
//
// Writes three documents of about MB megabytes each into DIR, all from one
// fixed seed, so every run of the benchmark reads the same bytes:
//
//   DIR/a.xml     the reference document
//   DIR/eq.xml    the same element structure with other text and blanks
//   DIR/diff.xml  eq.xml with its last element renamed (one byte changed in
//                 its opening and closing names), so a comparer has to walk
//                 everything before it finds the difference
//
// and DIR/meta.txt with the element count and depth.  Shapes:
//
//   mixed  records of depth 3-12 and fan-out 1-20, short text, indented
//   tags   tag-dense, 1-3 byte names, almost no text, about 10 bytes/element
//   wide   one root with very many small leaf children
//   deep   one root with chains of 10,000 nested elements
//
// Every document is accepted by compare_arbres_xml (text only before an
// element's first child, names without blanks, nothing but tags and text)
// and is well-formed XML for the general parsers it is measured against.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// xorshift64*: small, fast, and the same on every machine.
struct alea {
    uint64_t s;
    explicit alea(uint64_t graine) : s(graine * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t suivant() {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return s * 0x2545F4914F6CDD1Dull;
    }
    // uniform in [0, n)
    uint32_t sous(uint32_t n) {
        return static_cast<uint32_t>((suivant() >> 32) * n >> 32);
    }
    bool chance(uint32_t pour_mille) { return sous(1000) < pour_mille; }
};

[[noreturn]] void echec(const char *quoi, const char *chemin) {
    fprintf(stderr, "gen: %s %s\n", quoi, chemin);
    exit(2);
}

// A buffered output file that knows how many bytes it has written.
struct sortie {
    FILE *f = nullptr;
    std::string chemin;
    std::vector<char> tampon = std::vector<char>(1 << 20);
    size_t rempli = 0;
    uint64_t position = 0;
    sortie *miroir = nullptr; // receives a copy of every byte

    void ouvre(const std::string &c) {
        chemin = c;
        f = fopen(c.c_str(), "wb");
        if (f == nullptr)
            echec("cannot create", c.c_str());
    }
    void vide() {
        if (rempli != 0 && fwrite(tampon.data(), 1, rempli, f) != rempli)
            echec("cannot write", chemin.c_str());
        rempli = 0;
    }
    void ecrit(const char *p, size_t n) {
        if (rempli + n > tampon.size())
            vide();
        memcpy(tampon.data() + rempli, p, n);
        rempli += n;
        position += n;
        if (miroir != nullptr)
            miroir->ecrit(p, n);
    }
    void ecrit(const std::string &s) { ecrit(s.data(), s.size()); }
    void ferme() {
        vide();
        if (fclose(f) != 0)
            echec("cannot write", chemin.c_str());
    }
};

const char *const mots[] = {
    "lorem", "ipsum", "dolor", "sit",  "amet",  "data",  "value", "x",
    "alpha", "beta",  "gamma", "42",   "3.14",  "north", "south", "blue",
    "red",   "tree",  "leaf",  "node", "v1.0",  "a-b",   "c_d",   "end",
    "once",  "upon",  "time",  "it's", "\"q\"", "1/2",   "ok!",   "z9"};
constexpr uint32_t nb_mots = sizeof mots / sizeof mots[0];

// How one document lays out its text and blanks.  The partners of a pair
// share the structure and differ here.
struct style {
    const char *retrait;  // written once per level after a newline
    uint32_t retrait_max; // indentation stops growing past this level
    uint32_t saut;        // per mille: blank line break before a tag
    uint32_t texte;       // per mille: text after an opening tag
    uint32_t mots_max;    // words in such a text, 1..mots_max
    uint32_t blanc_texte; // per mille: a blank before that text
};

// One output document: its style, its own random stream for text and
// blanks, and where its last element's names are.
struct document {
    sortie out;
    style st;
    alea r;
    uint64_t dernier_ouvrant = 0; // offset of the last opening name
    uint64_t dernier_fermant = 0; // offset of its closing name
    bool attend_fermant = false;

    document(const style &s, uint64_t graine) : st(s), r(graine) {}

    void balise_ouvrante(const std::string &nom) {
        out.ecrit("<", 1);
        dernier_ouvrant = out.position;
        attend_fermant = true;
        out.ecrit(nom);
        out.ecrit(">", 1);
    }
    void balise_fermante(const std::string &nom) {
        out.ecrit("</", 2);
        if (attend_fermant) {
            dernier_fermant = out.position;
            attend_fermant = false;
        }
        out.ecrit(nom);
        out.ecrit(">", 1);
    }

    void blanc(uint32_t niveau) {
        if (!r.chance(st.saut))
            return;
        out.ecrit("\n", 1);
        uint32_t n = niveau < st.retrait_max ? niveau : st.retrait_max;
        for (uint32_t i = 0; i < n; ++i)
            out.ecrit(st.retrait, strlen(st.retrait));
    }
    void texte() {
        if (!r.chance(st.texte))
            return;
        if (r.chance(st.blanc_texte))
            out.ecrit(" ", 1);
        uint32_t n = 1 + r.sous(st.mots_max);
        for (uint32_t i = 0; i < n; ++i) {
            if (i != 0)
                out.ecrit(r.chance(900) ? " " : "\t", 1);
            const char *m = mots[r.sous(nb_mots)];
            out.ecrit(m, strlen(m));
        }
    }
    void ouvre(const std::string &nom, uint32_t niveau) {
        blanc(niveau);
        balise_ouvrante(nom);
        texte();
    }
    void ferme(const std::string &nom, uint32_t niveau, bool a_des_fils) {
        if (a_des_fils)
            blanc(niveau);
        balise_fermante(nom);
    }
};

// Sends the structure to the reference and to the partner; the partner's
// bytes are mirrored into the file that is renamed at the end.
struct generateur {
    document a;
    document b;
    sortie c;
    alea r{1};
    uint64_t cible;
    uint64_t elements = 0;
    uint32_t profondeur_max = 0;

    generateur(const style &sa, const style &sb, uint64_t octets)
        : a(sa, 2), b(sb, 3), cible(octets) {
        b.out.miroir = &c;
    }

    bool assez() const { return a.out.position >= cible; }

    void compte(uint32_t niveau) {
        ++elements;
        if (niveau + 1 > profondeur_max)
            profondeur_max = niveau + 1;
    }
    void ouvre(const std::string &nom, uint32_t niveau) {
        a.ouvre(nom, niveau);
        b.ouvre(nom, niveau);
        compte(niveau);
    }
    void ferme(const std::string &nom, uint32_t niveau, bool a_des_fils) {
        a.ferme(nom, niveau, a_des_fils);
        b.ferme(nom, niveau, a_des_fils);
    }
};

// Names come from small vocabularies, as in real documents: a parser that
// interns names (expat, libxml2) slows down a lot on thousands of them.
//
// tags: 64 names of 1 to 3 bytes, drawn once from a stream of their own.
const std::vector<std::string> &noms_courts() {
    static const std::vector<std::string> v = [] {
        std::vector<std::string> n;
        alea r(7);
        for (uint32_t i = 0; i < 64; ++i) {
            std::string s(1, static_cast<char>('a' + r.sous(26)));
            for (uint32_t k = i < 16 ? 1 : i < 48 ? 2 : 3; k > 1; --k) {
                uint32_t c = r.sous(36);
                s.push_back(static_cast<char>(c < 26 ? 'a' + c : '0' + c - 26));
            }
            n.push_back(s);
        }
        return n;
    }();
    return v;
}

std::string nom_court(alea &r) {
    return noms_courts()[r.sous(64)];
}

// mixed, wide, deep: 24 words, 3 in 10 with a digit after them.
const char *const noms[] = {
    "section", "item", "p",   "title",  "list", "entry", "b",    "i",
    "para",    "note", "ref", "author", "year", "name",  "row",  "cell",
    "group",   "unit", "key", "value",  "chap", "div",   "span", "head"};
constexpr uint32_t nb_noms = sizeof noms / sizeof noms[0];

std::string nom_long(alea &r) {
    std::string s = noms[r.sous(nb_noms)];
    if (r.chance(300))
        s.push_back(static_cast<char>('0' + r.sous(10)));
    return s;
}

// mixed: records of depth 3 to 12 under the root.  Each element below its
// record's last level has 1-3 children, or 1-20 one time in ten; its first
// child always goes on down, so the record reaches its depth, and each
// other child goes on down with probability 0.25.
void element_mixte(generateur &g, uint32_t niveau, uint32_t fond) {
    std::string nom = nom_long(g.r);
    g.ouvre(nom, niveau);
    bool fils = niveau + 1 < fond;
    if (fils) {
        uint32_t k = g.r.chance(100) ? 1 + g.r.sous(20) : 1 + g.r.sous(3);
        for (uint32_t i = 0; i < k; ++i) {
            if (i == 0 || g.r.chance(250))
                element_mixte(g, niveau + 1, fond);
            else
                element_mixte(g, niveau + 1, niveau + 2);
        }
    }
    g.ferme(nom, niveau, fils);
}

void mixed(generateur &g) {
    g.ouvre("doc", 0);
    while (!g.assez())
        element_mixte(g, 1, 3 + g.r.sous(10));
    g.ferme("doc", 0, true);
}

// tags: groups of depth up to 6 and fan-out 1-8, short names, no blanks.
void element_dense(generateur &g, uint32_t niveau, uint32_t fond) {
    std::string nom = nom_court(g.r);
    g.ouvre(nom, niveau);
    bool fils = niveau + 1 < fond && g.r.chance(450);
    if (fils) {
        uint32_t k = 1 + g.r.sous(8);
        for (uint32_t i = 0; i < k; ++i)
            element_dense(g, niveau + 1, fond);
    }
    g.ferme(nom, niveau, fils);
}

void tags(generateur &g) {
    g.ouvre("r", 0);
    while (!g.assez())
        element_dense(g, 1, 2 + g.r.sous(6));
    g.ferme("r", 0, true);
}

// wide: the root's children are all leaves.
void wide(generateur &g) {
    g.ouvre("list", 0);
    while (!g.assez()) {
        std::string nom = nom_long(g.r);
        g.ouvre(nom, 1);
        g.ferme(nom, 1, false);
    }
    g.ferme("list", 0, true);
}

// deep: chains of 10,000 elements, each the only child of the one above.
void deep(generateur &g) {
    constexpr uint32_t longueur = 10000;
    std::vector<std::string> chaine(longueur);
    g.ouvre("deep", 0);
    do {
        for (uint32_t i = 0; i < longueur; ++i) {
            chaine[i] = nom_long(g.r);
            g.ouvre(chaine[i], i + 1);
        }
        for (uint32_t i = longueur; i-- > 0;)
            g.ferme(chaine[i], i + 1, i + 1 < longueur);
    } while (!g.assez());
    g.ferme("deep", 0, true);
}

// one name byte changed, to another byte that keeps it a name
char autre(char c) {
    if (c == 'z' || c == 'Z' || c == '9')
        return static_cast<char>(c - 1);
    return static_cast<char>(c + 1);
}

void renomme_dernier(const std::string &chemin, const document &b) {
    FILE *f = fopen(chemin.c_str(), "r+b");
    if (f == nullptr)
        echec("cannot reopen", chemin.c_str());
    // the name's first byte is a letter, so changing it keeps it a name
    for (uint64_t off : {b.dernier_ouvrant, b.dernier_fermant}) {
        char c;
        if (fseek(f, static_cast<long>(off), SEEK_SET) != 0 ||
            fread(&c, 1, 1, f) != 1 ||
            fseek(f, static_cast<long>(off), SEEK_SET) != 0 ||
            fputc(autre(c), f) == EOF)
            echec("cannot patch", chemin.c_str());
    }
    if (fclose(f) != 0)
        echec("cannot patch", chemin.c_str());
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: gen mixed|tags|wide|deep MB DIR\n");
        return 2;
    }
    std::string forme = argv[1];
    double mb = atof(argv[2]);
    std::string dir = argv[3];
    auto octets = static_cast<uint64_t>(mb * 1e6);

    // reference and partner layouts per shape
    style sa, sb;
    void (*construit)(generateur &) = nullptr;
    if (forme == "mixed") {
        sa = {"  ", 64, 1000, 500, 3, 0};
        sb = {" \t", 64, 1000, 450, 4, 200};
        construit = mixed;
    } else if (forme == "tags") {
        sa = {"", 0, 0, 20, 1, 0};
        sb = {"", 0, 30, 25, 1, 0};
        construit = tags;
    } else if (forme == "wide") {
        sa = {"  ", 1, 1000, 800, 2, 0};
        sb = {" ", 1, 1000, 700, 3, 100};
        construit = wide;
    } else if (forme == "deep") {
        sa = {" ", 3, 1000, 400, 1, 0};
        sb = {"\t", 3, 700, 350, 2, 100};
        construit = deep;
    } else {
        fprintf(stderr, "gen: unknown shape %s\n", forme.c_str());
        return 2;
    }

    generateur g(sa, sb, octets);
    g.a.out.ouvre(dir + "/a.xml");
    g.b.out.ouvre(dir + "/eq.xml");
    g.c.ouvre(dir + "/diff.xml");
    construit(g);
    g.a.out.ecrit("\n", 1);
    g.b.out.ecrit("\n", 1);
    g.a.out.ferme();
    g.b.out.ferme();
    g.c.ferme();
    renomme_dernier(g.c.chemin, g.b);

    FILE *m = fopen((dir + "/meta.txt").c_str(), "w");
    if (m == nullptr)
        echec("cannot create", (dir + "/meta.txt").c_str());
    fprintf(m,
            "shape %s\nmb %g\nelements %llu\ndepth %u\nbytes_a %llu\n"
            "bytes_eq %llu\n",
            forme.c_str(), mb, static_cast<unsigned long long>(g.elements),
            g.profondeur_max, static_cast<unsigned long long>(g.a.out.position),
            static_cast<unsigned long long>(g.b.out.position));
    fclose(m);
    return 0;
}
