// SPDX-License-Identifier: MIT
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
//   prose  pages of text as a formatter writes them out: paragraphs of up to
//          300 words wrapped on lines indented by up to 30 blanks, a few
//          inline elements after each text, depth 5-15, about half of the
//          bytes blanks
//   indented  the elements of tags as a pretty-printer lays them out: each
//          opening tag on a line of its own, indented by two blanks per
//          level, a leaf's closing tag on its line, a parent's on a line of
//          its own or, in eq.xml one time in two, just after its last child
//   xml-mixed, xml-tags
//          mixed and tags made real XML for squelette_xml (see en_xml): an
//          XML declaration, 0-4 attributes per element, comments, some
//          empty elements written <x/>, chosen otherwise in each document
//
// Every document but the xml- shapes' is accepted by compare_arbres_xml (text
// only before an element's first child, names without blanks, nothing but tags
// and text) and is well-formed XML for the general parsers it is measured
// against.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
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
    // per mille: a parent's closing tag on a line of its own (at the
    // chance of `saut`), else just after its last child
    uint32_t fermant_a_part = 1000;
};

// prose: words of running text, as in pages and reports: many short common
// words, longer ones, and some with the multi-byte sequences of UTF-8 text.
// None is longer than 14 bytes, so with a punctuation mark after it a word
// stays within 15.
const char texte_courants[] =
    "a à of the and to in is it on at by as or be we an de la le et en un "
    "du des les une est qui que for was are not but its his her with this "
    "that from have sur par pour dans plus où là ça très aux ces has "
    "they can will more also than été für";
const char texte_pleins[] =
    "report page section system number results analysis government "
    "information development international communication responsible "
    "university history market policy question people water energy council "
    "committee research service public national during between however "
    "because through before after under where while which other these "
    "about would there their could should made used work year years time "
    "part place state group general following including according level "
    "process support program project members school family health data "
    "model design change order power control field network access "
    "ensemble contre entre depuis selon aussi avant après comme quand "
    "toujours encore pendant notre votre leur elle nous vous sont avait "
    "century village small large city river early later first second "
    "rapport année société données résultats première économie "
    "développement travail région ministère santé café résumé "
    "naïve façade Zürich Müller São Paulo señor garçon élève "
    "l’été aujourd’hui it’s don’t we’re qu’il l’année — "
    "– 2024 1987 12% 3,5 €40 n°7 20°C Straße Köln Ålesund "
    "coöperation déjà voilà crème brûlée Gödel Dvořák Łódź "
    "Москва 東京 &amp; (see below) e.g.";

// The words of such a text, split at its blanks.
std::vector<std::string> decoupe(const char *texte) {
    std::vector<std::string> v;
    for (const char *p = texte; *p != '\0';) {
        const char *q = strchr(p, ' ');
        if (q == nullptr)
            q = p + strlen(p);
        v.emplace_back(p, q);
        p = *q == ' ' ? q + 1 : q;
    }
    return v;
}

const std::vector<std::string> mots_courants = decoupe(texte_courants);
const std::vector<std::string> mots_pleins = decoupe(texte_pleins);

// Columns a text takes: one per character, whatever its UTF-8 length.
uint32_t colonnes(const char *p, size_t n) {
    uint32_t c = 0;
    for (size_t i = 0; i < n; ++i)
        c += (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80;
    return c;
}

// prose: how one document lays out its lines.  Block elements open and
// close on lines of their own, indented by level; text is wrapped at a
// width drawn per text element.
struct mise_en_page {
    uint32_t pas;          // columns of indentation per level
    uint32_t retrait_max;  // indentation stops growing past this many columns
    uint32_t tabulations;  // per mille: a block's lines indented with one
                           // tab per level instead
    uint32_t largeur_min;  // wrap width in columns, drawn per text from
    uint32_t largeur_max;  // largeur_min to largeur_max
    uint32_t suite;        // extra levels of a text's continuation lines
    uint32_t a_part;       // per mille: a text longer than its line starts
                           // on a line of its own, and its closing tag too
    uint32_t ligne_vide;   // per mille: a blank line before a block
    uint32_t vide_retrait; // per mille: such a line keeps its indentation
    uint32_t blanc_final;  // per mille: a blank at the end of a line
    uint32_t colle;        // per mille: an inline element right after the
                           // previous one's closing tag, with no blank
};

// indentation is written from here, so it stops growing at 64 columns
const std::string espaces(64, ' ');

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
        // no draw at 1000, so that the shapes that never use it keep their
        // bytes
        if (a_des_fils &&
            (st.fermant_a_part >= 1000 || r.chance(st.fermant_a_part)))
            blanc(niveau);
        balise_fermante(nom);
    }

    // prose: the layout, and where the current line and text stand
    mise_en_page mp{};
    uint32_t colonne = 0;       // columns on the current line
    uint32_t largeur = 80;      // wrap width of the current text
    uint32_t niveau_suite = 0;  // level of the current text's next line
    bool tabs = false;          // the current block indents with tabs
    bool texte_a_part = false;  // the current text is on lines of its own
    bool premier = true;        // nothing yet after the last opening tag
    bool apres_fermant = false; // the last thing written is a closing tag
    bool debut_phrase = true;

    void ligne(uint32_t niveau) {
        if (out.position != 0) {
            if (r.chance(mp.blanc_final))
                out.ecrit(" ", 1);
            out.ecrit("\n", 1);
        }
        colonne = retrait(niveau);
        if (tabs)
            for (uint32_t i = colonne / mp.pas; i > 0; --i)
                out.ecrit("\t", 1);
        else
            out.ecrit(espaces.data(), colonne);
    }
    // columns of indentation of a line at `niveau`, a tab counting for a level
    uint32_t retrait(uint32_t niveau) const {
        uint32_t n = niveau * mp.pas;
        n = n < mp.retrait_max ? n : mp.retrait_max;
        return n < espaces.size() ? n : static_cast<uint32_t>(espaces.size());
    }
    // Makes room for w more columns of text: a blank before them when
    // asked, or a new line when they would go past the width.
    void place(uint32_t w, bool blanc) {
        if (blanc) {
            if (colonne + 1 + w > largeur) {
                ligne(niveau_suite);
            } else {
                out.ecrit(" ", 1);
                ++colonne;
            }
        }
        colonne += w;
    }
    void bloc(const std::string &nom, uint32_t niveau) {
        if (r.chance(mp.ligne_vide) && out.position != 0) {
            out.ecrit("\n", 1);
            if (r.chance(mp.vide_retrait))
                out.ecrit(espaces.data(), retrait(niveau));
        }
        tabs = r.chance(mp.tabulations);
        ligne(niveau);
        balise_ouvrante(nom);
        colonne += static_cast<uint32_t>(nom.size()) + 2;
    }
    void fin_bloc(const std::string &nom, uint32_t niveau) {
        ligne(niveau);
        balise_fermante(nom);
        colonne += static_cast<uint32_t>(nom.size()) + 3;
    }
    // One word, with a capital at a sentence's start and now and then a
    // punctuation mark or quotation marks.
    void mot() {
        char m[32];
        const std::vector<std::string> &v =
            r.chance(550) ? mots_courants : mots_pleins;
        const std::string &s = v[r.sous(static_cast<uint32_t>(v.size()))];
        size_t n = 0, l = s.size();
        bool guillemets = l <= 8 && r.chance(15);
        if (guillemets) {
            memcpy(m, "“", 3);
            n = 3;
        }
        memcpy(m + n, s.data(), l);
        if (debut_phrase && m[n] >= 'a' && m[n] <= 'z')
            m[n] = static_cast<char>(m[n] - 'a' + 'A');
        n += l;
        if (guillemets) {
            memcpy(m + n, "”", 3);
            n += 3;
        }
        debut_phrase = false;
        if (r.chance(70)) {
            m[n++] = '.';
            debut_phrase = true;
        } else if (r.chance(50)) {
            m[n++] = ',';
        }
        place(colonnes(m, n), !premier);
        out.ecrit(m, n);
        premier = false;
        apres_fermant = false;
    }
    // An element of text on a line of its own (a paragraph, an item, a
    // cell, a heading) and its n words, after its tag, or below it when
    // they do not fit on the tag's line.
    void paragraphe(const std::string &nom, uint32_t niveau, uint32_t n) {
        bloc(nom, niveau);
        largeur = mp.largeur_min + r.sous(mp.largeur_max - mp.largeur_min + 1);
        texte_a_part = colonne + 6 * n > largeur && r.chance(mp.a_part);
        niveau_suite = niveau + (texte_a_part ? 1 : mp.suite);
        // deep down, lines still hold some 40 columns of text
        if (largeur < retrait(niveau_suite) + 40)
            largeur = retrait(niveau_suite) + 40;
        if (texte_a_part)
            ligne(niveau + 1);
        premier = true;
        debut_phrase = true;
        for (uint32_t i = 0; i < n; ++i)
            mot();
    }
    void fin_paragraphe(const std::string &nom, uint32_t niveau) {
        if (texte_a_part) {
            fin_bloc(nom, niveau);
            return;
        }
        place(static_cast<uint32_t>(nom.size()) + 3, false);
        balise_fermante(nom);
    }
    // An inline element in the flow of a text, and its n words.
    void en_ligne(const std::string &nom, uint32_t n) {
        place(static_cast<uint32_t>(nom.size()) + 2,
              !premier && !(apres_fermant && r.chance(mp.colle)));
        balise_ouvrante(nom);
        premier = true;
        for (uint32_t i = 0; i < n; ++i)
            mot();
    }
    void fin_en_ligne(const std::string &nom) {
        place(static_cast<uint32_t>(nom.size()) + 3, false);
        balise_fermante(nom);
        premier = false;
        apres_fermant = true;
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

    // prose
    void bloc(const std::string &nom, uint32_t niveau) {
        a.bloc(nom, niveau);
        b.bloc(nom, niveau);
        compte(niveau);
    }
    void fin_bloc(const std::string &nom, uint32_t niveau) {
        a.fin_bloc(nom, niveau);
        b.fin_bloc(nom, niveau);
    }
    void paragraphe(const std::string &nom, uint32_t niveau, uint32_t n) {
        a.paragraphe(nom, niveau, n);
        b.paragraphe(nom, niveau, n);
        compte(niveau);
    }
    void fin_paragraphe(const std::string &nom, uint32_t niveau) {
        a.fin_paragraphe(nom, niveau);
        b.fin_paragraphe(nom, niveau);
    }
    void en_ligne(const std::string &nom, uint32_t niveau, uint32_t n) {
        a.en_ligne(nom, n);
        b.en_ligne(nom, n);
        compte(niveau);
    }
    void fin_en_ligne(const std::string &nom) {
        a.fin_en_ligne(nom);
        b.fin_en_ligne(nom);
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

// indented: the structure of tags, laid out by its styles.
void indented(generateur &g) {
    tags(g);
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

// prose: a long page, html, head and body, with a menu of links, articles
// in the wrappers of a main part, each going down to a depth of 8 to 15
// (sections within sections, lists, tables, quotes), and a footer.  Blocks
// are drawn from the shared stream, so both documents of a pair have them;
// each document draws its own words and layout.  A level `fond` bounds a
// block: its elements are above it.

// one of the names given, drawn from r
std::string tire(alea &r, std::initializer_list<const char *> choix) {
    return *(choix.begin() + r.sous(static_cast<uint32_t>(choix.size())));
}

// the level of the articles, inside html, body and the page's wrappers
constexpr uint32_t niveau_article = 5;

// words of a paragraph: 5 to 300, most of them under 100
uint32_t mots_paragraphe(alea &r) {
    return 5 + r.sous(296) * r.sous(296) / 295;
}

// An element of text at `niveau` and, after its n words, none to four inline
// children of one to four words, now and then with one more inside.
void texte_prose(generateur &g, const std::string &nom, uint32_t niveau,
                 uint32_t fond, uint32_t n) {
    g.paragraphe(nom, niveau, n);
    uint32_t k = 0;
    if (niveau + 1 < fond) {
        uint32_t c = g.r.sous(100);
        k = c < 25 ? 0 : c < 55 ? 1 : c < 80 ? 2 : c < 92 ? 3 : 4;
    }
    for (uint32_t i = 0; i < k; ++i) {
        std::string f =
            tire(g.r, {"a", "a", "a", "em", "strong", "span", "code", "b"});
        g.en_ligne(f, niveau + 1, 1 + g.r.sous(4));
        if (niveau + 2 < fond && g.r.chance(100)) {
            std::string ff = tire(g.r, {"em", "strong", "i"});
            g.en_ligne(ff, niveau + 2, 1 + g.r.sous(2));
            g.fin_en_ligne(ff);
        }
        g.fin_en_ligne(f);
    }
    g.fin_paragraphe(nom, niveau);
}

void bloc_prose(generateur &g, uint32_t niveau, uint32_t fond);

// ul or ol of 2-8 items: items of text, links alone (as in menus and lists
// of references), or now and then paragraphs and lists of their own.
void liste(generateur &g, uint32_t niveau, uint32_t fond) {
    std::string nom = g.r.chance(700) ? "ul" : "ol";
    g.bloc(nom, niveau);
    bool liens = g.r.chance(300);
    uint32_t k = 2 + g.r.sous(7);
    for (uint32_t i = 0; i < k; ++i) {
        if (niveau + 3 < fond && g.r.chance(120)) {
            g.bloc("li", niveau + 1);
            uint32_t m = 1 + g.r.sous(2);
            for (uint32_t j = 0; j < m; ++j)
                bloc_prose(g, niveau + 2, j == 0 ? fond : niveau + 4);
            g.fin_bloc("li", niveau + 1);
        } else if (liens && niveau + 2 < fond) {
            g.paragraphe("li", niveau + 1, 0);
            g.en_ligne("a", niveau + 2, 1 + g.r.sous(4));
            g.fin_en_ligne("a");
            g.fin_paragraphe("li", niveau + 1);
        } else {
            texte_prose(g, "li", niveau + 1, fond, 5 + g.r.sous(36));
        }
    }
    g.fin_bloc(nom, niveau);
}

// table of 2-9 rows of 2-5 cells of 1-15 words, the first row of headers
// one time in two, the rows in a tbody when there is room.
void tableau(generateur &g, uint32_t niveau, uint32_t fond) {
    g.bloc("table", niveau);
    uint32_t n = niveau + 1;
    bool corps = n + 3 < fond && g.r.chance(500);
    if (corps)
        g.bloc("tbody", n++);
    bool entetes = g.r.chance(500);
    uint32_t lignes = 2 + g.r.sous(8), cellules = 2 + g.r.sous(4);
    for (uint32_t i = 0; i < lignes; ++i) {
        g.bloc("tr", n);
        for (uint32_t j = 0; j < cellules; ++j)
            texte_prose(g, i == 0 && entetes ? "th" : "td", n + 1, fond,
                        1 + g.r.sous(15));
        g.fin_bloc("tr", n);
    }
    if (corps)
        g.fin_bloc("tbody", niveau + 1);
    g.fin_bloc("table", niveau);
}

// section or div: a heading, then 1-5 blocks, the first going down to the
// bottom level, the others one time in eight, else a few levels down.
void conteneur(generateur &g, uint32_t niveau, uint32_t fond) {
    std::string nom = tire(g.r, {"section", "section", "div", "div"});
    g.bloc(nom, niveau);
    if (nom == "section" || g.r.chance(200))
        texte_prose(g, niveau <= niveau_article + 1 ? "h2" : "h3", niveau + 1,
                    fond, 2 + g.r.sous(11));
    uint32_t k = 1 + g.r.sous(5);
    for (uint32_t i = 0; i < k; ++i) {
        uint32_t f = niveau + 2 + g.r.sous(4);
        bloc_prose(g, niveau + 1,
                   i == 0 || g.r.chance(120) || f > fond ? fond : f);
    }
    g.fin_bloc(nom, niveau);
}

// A block at `niveau`: a container while more than four levels are left
// above `fond`, else a paragraph, a list, a quote or a table that fits.
void bloc_prose(generateur &g, uint32_t niveau, uint32_t fond) {
    uint32_t reste = fond - niveau;
    if (reste > 4) {
        conteneur(g, niveau, fond);
        return;
    }
    uint32_t c = g.r.sous(100);
    if (reste >= 4 && c < 12) {
        tableau(g, niveau, fond);
    } else if (reste >= 3 && c < 30) {
        liste(g, niveau, fond);
    } else if (reste >= 3 && c < 36) {
        g.bloc("blockquote", niveau);
        texte_prose(g, "p", niveau + 1, fond, mots_paragraphe(g.r));
        g.fin_bloc("blockquote", niveau);
    } else {
        texte_prose(g, "p", niveau, fond, mots_paragraphe(g.r));
    }
}

void article(generateur &g, uint32_t niveau, uint32_t fond) {
    g.bloc("article", niveau);
    texte_prose(g, "h1", niveau + 1, fond, 3 + g.r.sous(10));
    uint32_t k = 2 + g.r.sous(6);
    for (uint32_t i = 0; i < k; ++i) {
        uint32_t f = niveau + 2 + g.r.sous(4);
        bloc_prose(g, niveau + 1, i == 0 || f > fond ? fond : f);
    }
    g.fin_bloc("article", niveau);
}

void prose(generateur &g) {
    g.bloc("html", 0);
    g.bloc("head", 1);
    texte_prose(g, "title", 2, 3, 3 + g.r.sous(8));
    g.fin_bloc("head", 1);
    g.bloc("body", 1);
    g.bloc("header", 2);
    g.bloc("nav", 3);
    g.bloc("ul", 4);
    for (uint32_t i = 0; i < 8; ++i) {
        g.paragraphe("li", 5, 0);
        g.en_ligne("a", 6, 1 + g.r.sous(3));
        g.fin_en_ligne("a");
        g.fin_paragraphe("li", 5);
    }
    g.fin_bloc("ul", 4);
    g.fin_bloc("nav", 3);
    g.fin_bloc("header", 2);
    // the wrappers pages put around their content
    g.bloc("div", 2);
    g.bloc("div", 3);
    g.bloc("main", 4);
    while (!g.assez())
        article(g, niveau_article, 8 + g.r.sous(8));
    g.fin_bloc("main", 4);
    g.fin_bloc("div", 3);
    g.fin_bloc("div", 2);
    g.bloc("footer", 2);
    texte_prose(g, "p", 3, 5, 5 + g.r.sous(20));
    g.fin_bloc("footer", 2);
    g.fin_bloc("body", 1);
    g.fin_bloc("html", 0);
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

// The xml- shapes: a document of the tag language rewritten as XML with
// what squelette_xml must leave out.  Each opening tag gets 0-4 attributes
// (values holding '>' and "/>" among them), an element with no content is
// written <x/> one time in two, a comment follows one closing tag in fifty,
// and the document starts with a declaration; `graine` makes each
// document's choices its own, so that the pairs differ in all of that.
void en_xml(const std::string &chemin, uint64_t graine) {
    int fd = open(chemin.c_str(), O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0)
        echec("cannot read", chemin.c_str());
    auto n = static_cast<size_t>(st.st_size);
    void *m = mmap(nullptr, n, PROT_READ, MAP_PRIVATE, fd, 0);
    if (m == MAP_FAILED)
        echec("cannot map", chemin.c_str());
    close(fd);
    const char *p = static_cast<const char *>(m);
    const char *fin = p + n;
    static const char *const attributs[] = {"id", "class", "lang", "n", "href"};
    static const char *const valeurs[] = {"1",     "fr",        "a > b", "x/>y",
                                          "&amp;", "it&apos;s", "12.5",  ""};
    alea r(graine);
    sortie out;
    out.ouvre(chemin + ".xml-tmp");
    out.ecrit(graine % 2 != 0 ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<!-- benchmark document -->\n"
                              : "<?xml version='1.0'?>\n");
    while (p < fin) {
        const char *lt = static_cast<const char *>(memchr(p, '<', fin - p));
        if (lt == nullptr) {
            out.ecrit(p, fin - p);
            break;
        }
        out.ecrit(p, lt - p);
        const char *gt = static_cast<const char *>(memchr(lt, '>', fin - lt));
        if (gt == nullptr)
            echec("not a document:", chemin.c_str());
        if (lt[1] == '/') {
            out.ecrit(lt, gt + 1 - lt);
            if (r.chance(20))
                out.ecrit("<!-- note: <x/> is not an element here -->");
            p = gt + 1;
            continue;
        }
        std::string nom(lt + 1, gt);
        out.ecrit("<", 1);
        out.ecrit(nom);
        uint32_t k = r.sous(5);
        uint32_t premier = r.sous(5);
        for (uint32_t i = 0; i < k; ++i) {
            out.ecrit(" ", 1);
            out.ecrit(attributs[(premier + i) % 5]);
            const char *guillemet = r.chance(500) ? "\"" : "'";
            out.ecrit("=", 1);
            out.ecrit(guillemet, 1);
            const char *v = valeurs[r.sous(8)];
            out.ecrit(v, strlen(v));
            out.ecrit(guillemet, 1);
        }
        std::string fermante = "</" + nom + ">";
        const char *apres = gt + 1;
        if (static_cast<size_t>(fin - apres) >= fermante.size() &&
            memcmp(apres, fermante.data(), fermante.size()) == 0 &&
            r.chance(500)) {
            out.ecrit("/>", 2);
            p = apres + fermante.size();
        } else {
            out.ecrit(">", 1);
            p = apres;
        }
    }
    munmap(m, n);
    out.ferme();
    if (rename((chemin + ".xml-tmp").c_str(), chemin.c_str()) != 0)
        echec("cannot rename", chemin.c_str());
}

uint64_t taille_de(const std::string &chemin) {
    struct stat st {};
    if (stat(chemin.c_str(), &st) != 0)
        echec("cannot stat", chemin.c_str());
    return static_cast<uint64_t>(st.st_size);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr,
                "usage: gen mixed|tags|wide|deep|prose|indented|xml-mixed|"
                "xml-tags MB DIR\n");
        return 2;
    }
    std::string forme = argv[1];
    double mb = atof(argv[2]);
    // xml-mixed, xml-tags: the base shape, smaller by what en_xml adds
    const bool xml = forme.starts_with("xml-");
    if (xml) {
        forme = forme.substr(4);
        mb /= forme == "tags" ? 3.3 : 1.55;
    }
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
    } else if (forme == "indented") {
        sa = {"  ", 64, 1000, 20, 1, 0, 1000};
        sb = {"  ", 64, 1000, 25, 1, 0, 500};
        construit = indented;
    } else if (forme == "wide") {
        sa = {"  ", 1, 1000, 800, 2, 0};
        sb = {" ", 1, 1000, 700, 3, 100};
        construit = wide;
    } else if (forme == "deep") {
        sa = {" ", 3, 1000, 400, 1, 0};
        sb = {"\t", 3, 700, 350, 2, 100};
        construit = deep;
    } else if (forme == "prose") {
        construit = prose;
    } else {
        fprintf(stderr, "gen: unknown shape %s\n", forme.c_str());
        return 2;
    }

    generateur g(sa, sb, octets);
    if (forme == "prose") {
        // pas, retrait_max, tabulations, largeur_min, largeur_max, suite,
        // a_part, ligne_vide, vide_retrait, blanc_final, colle
        g.a.mp = {3, 30, 0, 72, 96, 1, 1000, 120, 0, 0, 300};
        g.b.mp = {4, 30, 300, 70, 100, 0, 400, 250, 500, 50, 600};
    }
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
    if (xml) {
        // the quote of one attribute and the choices of <x/> differ between
        // eq.xml and diff.xml too, which the renamed element still tells apart
        en_xml(dir + "/a.xml", 1);
        en_xml(dir + "/eq.xml", 2);
        en_xml(dir + "/diff.xml", 4);
        forme = "xml-" + forme;
        g.a.out.position = taille_de(dir + "/a.xml");
        g.b.out.position = taille_de(dir + "/eq.xml");
    }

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
