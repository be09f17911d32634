// SPDX-License-Identifier: MIT
// The cut scan of the parallel reading (see decoupe_xml.h): a state machine
// over the document's bytes, read with pread in blocks, that resumes at any
// byte, so that a construct may straddle two blocks.  The start tags of
// the open elements are kept, byte for byte, one after the other, for the
// pieces that begin inside them.
//
// Most of a document is the root's content: text, start tags and end
// tags, which the scan crosses 64 bytes at a time, the bytes `<`, `>` and
// the quotes of each 64 found as bits with the blocks of blocs.h, once,
// and the tags then found among them by bit operations (troncon).  The
// rest (comments, CDATA sections, processing instructions, the prologue,
// and the last bytes of the buffer) goes through one search, which looks
// for the few bytes that end each construct sixteen at a time (cherche).
//
// The buffer holds, after the bytes read, 64 zero bytes: a search stops at
// a zero byte as at the bytes it looks for, so that it needs no bound (its
// last block is read there, inside the buffer), and finds the buffer's end
// where it finds a zero byte at `fin_`.  A zero byte anywhere else is the
// document's, which XML allows nowhere: the scan stops cutting there (or,
// in the root's content, leaves it to the pieces' parsers, which refuse
// it).
#include "decoupe_xml.h"

#include "blocs.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace {

// Bytes read per pread.
constexpr size_t bloc_scan = size_t{1} << 18;

// The zero bytes after the buffer's last byte: four blocks' worth.
constexpr size_t marge = 64;

// The rank of the lowest bit set of a word that has one.  By halves where
// the machine's words have 32 bits, with its own instruction for each:
// GCC calls a library routine (__ctzdi2) for a 64-bit count there.
[[gnu::always_inline]] inline unsigned premier_bit(uint64_t m) {
    if constexpr (sizeof(size_t) < sizeof(uint64_t)) {
        const auto bas = static_cast<uint32_t>(m);
        return bas != 0 ? static_cast<unsigned>(std::countr_zero(bas))
                        : 32 + static_cast<unsigned>(std::countr_zero(
                                   static_cast<uint32_t>(m >> 32)));
    } else {
        return static_cast<unsigned>(std::countr_zero(m));
    }
}

// The bytes a search stops at: the zero byte, and those of O.
template <unsigned char... O> struct arrets_de {
    bool arrete[256] = {};
    constexpr arrets_de() {
        arrete[0] = true;
        ((arrete[O] = true), ...);
    }
};
template <unsigned char... O> constexpr arrets_de<O...> arrets{};

// The first byte at or after p that is one of O or zero, sixteen bytes at
// a time, or one at a time where the machine's blocks cost more than its
// byte loops.  The bytes up to one block past the first zero at or after p
// must be readable.
template <unsigned char... O>
[[gnu::always_inline]] inline const char *cherche(const char *p) {
    if constexpr (lecteur::blocs::par_blocs) {
        using namespace lecteur::blocs;
        for (;; p += 16) {
            bloc v = charge(reinterpret_cast<const unsigned char *>(p));
            voies s = egaux(v, 0);
            ((s = ou(s, egaux(v, O))), ...);
            masque m = masque_de(s);
            if (!aucune(m))
                return p + premiere(m);
        }
    } else {
        while (!arrets<O...>.arrete[static_cast<unsigned char>(*p)])
            ++p;
        return p;
    }
}

// The bytes a name may start with: a letter, '_', ':', or any byte of a
// character beyond ASCII.
struct debuts_de_nom {
    bool debut[256] = {};
    constexpr debuts_de_nom() {
        for (unsigned c = 0; c < 256; ++c)
            debut[c] = c >= 0x80 || (c >= 'a' && c <= 'z') ||
                       (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }
};
constexpr debuts_de_nom debuts;

bool debut_de_nom(unsigned char c) {
    return debuts.debut[c];
}

bool blanc(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char majuscule(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether `nom` (of `n` bytes), an encoding's name, is `modele` whatever
// the case, where a '#' of `modele` stands for one or two digits.
bool nom_est(const char *nom, size_t n, const char *modele) {
    size_t i = 0;
    for (; *modele != '\0'; ++modele) {
        if (*modele == '#') {
            size_t chiffres = 0;
            while (i < n && chiffres < 2 && nom[i] >= '0' && nom[i] <= '9') {
                ++i;
                ++chiffres;
            }
            if (chiffres == 0)
                return false;
        } else if (i >= n || majuscule(nom[i++]) != *modele) {
            return false;
        }
    }
    return i == n;
}

// The encodings in which every byte below 0x80 is the ASCII character and
// no byte of a multi-byte character is below 0x80: the scan's bytes mean
// what it takes them for.
bool codage_compatible(const char *nom, size_t n) {
    return nom_est(nom, n, "UTF-8") || nom_est(nom, n, "US-ASCII") ||
           nom_est(nom, n, "ISO-8859-#") || nom_est(nom, n, "WINDOWS-125#") ||
           nom_est(nom, n, "KOI8-R") || nom_est(nom, n, "KOI8-U");
}

// After `p`, blanks, then `c`: the byte after it, or nullptr before `fin`.
const char *apres(const char *p, const char *fin, char c) {
    while (p < fin && blanc(static_cast<unsigned char>(*p)))
        ++p;
    return p < fin && *p == c ? p + 1 : nullptr;
}

// Whether the XML declaration [decl, fin) names no encoding or one of those.
bool declaration_lisible(const char *decl, const char *fin) {
    const char *e = static_cast<const char *>(
        memmem(decl, static_cast<size_t>(fin - decl), "encoding", 8));
    if (e == nullptr)
        return true; // UTF-8
    const char *p = apres(e + 8, fin, '=');
    if (p == nullptr)
        return false;
    const char *nom = apres(p, fin, '"');
    if (nom == nullptr)
        nom = apres(p, fin, '\'');
    if (nom == nullptr)
        return false;
    const char *q = static_cast<const char *>(
        memchr(nom, nom[-1], static_cast<size_t>(fin - nom)));
    return q != nullptr && codage_compatible(nom, static_cast<size_t>(q - nom));
}

// Whether the document whose first bytes are `d` (`n` of them, as many as
// the file has up to 1 KiB) is in such an encoding: no byte-order mark but
// UTF-8's, no zero byte among the first four, and an encoding declaration,
// if any, that names one.
bool codage_lisible(const char *d, size_t n) {
    auto u = [d](size_t i) { return static_cast<unsigned char>(d[i]); };
    if (n >= 2 &&
        ((u(0) == 0xfe && u(1) == 0xff) || (u(0) == 0xff && u(1) == 0xfe)))
        return false;
    for (size_t i = 0; i < n && i < 4; ++i)
        if (d[i] == '\0')
            return false;
    size_t i = n >= 3 && u(0) == 0xef && u(1) == 0xbb && u(2) == 0xbf ? 3 : 0;
    if (n - i < 6 || memcmp(d + i, "<?xml", 5) != 0 || !blanc(u(i + 5)))
        return true; // no declaration: UTF-8
    const char *fin = static_cast<const char *>(memmem(d + i, n - i, "?>", 2));
    // a declaration longer than that is not read
    return fin != nullptr && declaration_lisible(d + i, fin);
}

// The first byte at or after p that is o or zero, as cherche finds it.
[[gnu::always_inline]] inline const char *cherche_octet(const char *p,
                                                        unsigned char o) {
    if constexpr (lecteur::blocs::par_blocs) {
        using namespace lecteur::blocs;
        for (;; p += 16) {
            bloc v = charge(reinterpret_cast<const unsigned char *>(p));
            masque m = masque_de(ou(egaux(v, 0), egaux(v, o)));
            if (!aucune(m))
                return p + premiere(m);
        }
    } else {
        while (*p != '\0' && static_cast<unsigned char>(*p) != o)
            ++p;
        return p;
    }
}

// Sixty-four bytes of the buffer from `base` as sets of bits, bit k for
// base[k]: the root's content is crossed by bit operations over them, the
// bytes classified once whatever the number of tags they hold.  Only the
// bytes before `fin`, the buffer's end, are classified: a search that would
// go past them stops at `fin`, whose byte is zero.
struct troncon {
    const char *base;
    const char *fin;
    uint64_t chevron, ferme, guillemet, apostrophe; // < > " '

    troncon(const char *b, const char *f) : base(b), fin(f) { classe(b); }

    void classe(const char *b) {
        using namespace lecteur::blocs;
        const auto *o = reinterpret_cast<const unsigned char *>(b);
        bloc v[4] = {charge(o), charge(o + 16), charge(o + 32), charge(o + 48)};
        auto de = [&v](unsigned char c) {
            return bits(egaux(v[0], c), egaux(v[1], c), egaux(v[2], c),
                        egaux(v[3], c));
        };
        base = b;
        chevron = de('<');
        ferme = de('>');
        guillemet = de('"');
        apostrophe = de('\'');
    }

    // The first byte at or after p (p <= fin) in the set `quoi` makes of
    // the classes; nullptr when it is not in the blocks of 64 bytes that
    // lie whole before `fin`, where the search is left to cherche.
    template <typename F>
    [[gnu::always_inline]] const char *suivant(const char *p, F quoi) {
        // p past these 64 bytes: the next 64 (the usual case), or those
        // from p
        if (auto k = static_cast<size_t>(p - base); k >= 64) {
            if (fin - p < 64)
                return nullptr;
            classe(k < 128 && fin - base >= 128 ? base + 64 : p);
        }
        uint64_t m = quoi(*this) & (~uint64_t{0} << (p - base));
        while (m == 0) {
            if (fin - base < 128)
                return nullptr;
            classe(base + 64);
            m = quoi(*this);
        }
        return base + premier_bit(m);
    }

    // The '>' that ends the start tag whose attributes begin at p, as
    // suivant finds it, attribute values crossed: by the parity of the
    // quotes where it can, else one quote after the other.
    const char *fin_ouvrante(const char *p) {
        const char *g = nullptr;
        if (fin_par_parite(p, g))
            return g;
        // the tag goes on past these bytes (or holds the other kind of
        // quote in a value): the 64 from p, once
        if (fin - p >= 64) {
            classe(p);
            if (fin_par_parite(p, g))
                return g;
        }
        for (;;) {
            p = suivant(p, [](const troncon &u) {
                return u.ferme | u.guillemet | u.apostrophe;
            });
            if (p == nullptr || *p == '>')
                return p;
            const bool guillemet = *p == '"';
            p = suivant(p + 1, [guillemet](const troncon &u) {
                return guillemet ? u.guillemet : u.apostrophe;
            });
            if (p == nullptr)
                return nullptr;
            ++p;
        }
    }

    // The quotes from p on, in these 64 bytes, paired by the parity of
    // their number (each bit of `dedans` tells whether an odd number of
    // them come up to there), which pairs them right as long as each pair
    // is of one kind: then the first '>' out of the pairs is the end, in
    // g.  False where a value holds the other kind of quote, or the tag
    // does not end in these bytes.
    bool fin_par_parite(const char *p, const char *&g) const {
        const auto k = static_cast<size_t>(p - base);
        if (k >= 64)
            return false;
        const uint64_t d = guillemet >> k;
        const uint64_t q = d | apostrophe >> k;
        uint64_t dedans = q;
        for (unsigned n = 1; n < 64; n *= 2)
            dedans ^= dedans << n;
        const uint64_t fins = ferme >> k & ~dedans;
        const uint64_t avant = (fins & (~fins + 1)) - 1;
        // each pair before it: an even number of '"', 0 or 2
        uint64_t pairs_d = d & avant;
        for (unsigned n = 1; n < 64; n *= 2)
            pairs_d ^= pairs_d << n;
        if (fins == 0 || (pairs_d & q & ~dedans & avant) != 0)
            return false;
        g = p + premier_bit(fins);
        return true;
    }
};

// The '>' that ends the start tag whose name begins before `p`, outside
// quoted attribute values; or the zero byte that stops it first: the
// buffer's end, or a zero byte of the document.
[[gnu::always_inline]] inline const char *fin_de_balise(const char *p) {
    for (;;) {
        p = cherche<'>', '"', '\''>(p);
        if (*p == '>' || *p == '\0')
            return p;
        // a quote: the value, up to the same quote
        p = cherche_octet(p + 1, static_cast<unsigned char>(*p));
        if (*p == '\0')
            return p;
        ++p;
    }
}

} // namespace

decoupeur::decoupeur(int fd, off_t taille, size_t limite_pile)
    : fd_(fd), taille_(taille), limite_pile_(limite_pile),
      tampon_(static_cast<char *>(malloc(bloc_scan + marge))),
      capacite_(bloc_scan) {
    if (tampon_ == nullptr)
        etat_ = arret;
    else
        memset(tampon_, 0, marge);
    p_ = fin_ = tampon_;
}

decoupeur::~decoupeur() {
    free(tampon_);
    free(pile_);
}

bool decoupeur::remplit(const char *garde) {
    // the open elements' start tags leave the buffer: copied
    for (size_t i = non_copiees_; i < profondeur_; ++i) {
        entree &e = entrees()[i];
        size_t copie = arene_.taille();
        if (!arene_.ajoute(tampon_ + (e.debut - base_), e.longueur)) {
            etat_ = arret;
            return false;
        }
        e.copie = copie;
    }
    non_copiees_ = profondeur_;
    if (lu_ >= taille_ || etat_ == arret)
        return false;
    size_t garde_n = garde == nullptr ? 0 : static_cast<size_t>(fin_ - garde);
    if (garde_n > capacite_ / 2) {
        void *plus = realloc(tampon_, capacite_ * 2 + marge);
        if (plus == nullptr) {
            etat_ = arret;
            return false;
        }
        garde = static_cast<char *>(plus) + (garde - tampon_);
        tampon_ = static_cast<char *>(plus);
        capacite_ *= 2;
    }
    if (garde_n > 0)
        memmove(tampon_, garde, garde_n);
    base_ = lu_ - static_cast<off_t>(garde_n);
    size_t voulu = static_cast<size_t>(taille_ - lu_) < capacite_ - garde_n
                       ? static_cast<size_t>(taille_ - lu_)
                       : capacite_ - garde_n;
    size_t n = 0;
    while (n < voulu) {
        ssize_t k = pread(fd_, tampon_ + garde_n + n, voulu - n,
                          lu_ + static_cast<off_t>(n));
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            break;
        n += static_cast<size_t>(k);
    }
    if (n == 0) {
        etat_ = arret; // the pieces' parsers will meet it too
        return false;
    }
    lu_ += static_cast<off_t>(n);
    p_ = tampon_;
    fin_ = tampon_ + garde_n + n;
    memset(tampon_ + garde_n + n, 0, marge); // where the searches stop
    return true;
}

bool decoupeur::lit_prologue(size_t limite_prologue) {
    char debut[1024];
    size_t n = 0;
    size_t voulu = taille_ < static_cast<off_t>(sizeof debut)
                       ? static_cast<size_t>(taille_)
                       : sizeof debut;
    while (n < voulu) {
        ssize_t k = pread(fd_, debut + n, voulu - n, static_cast<off_t>(n));
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        n += static_cast<size_t>(k);
    }
    if (!codage_lisible(debut, n))
        return false;
    limite_prologue_ = static_cast<off_t>(limite_prologue);
    return avance(0, true);
}

inline bool decoupeur::empile(const char *debut, const char *fin) {
    if (fin[-1] == '/') {
        ouvrante_ = false; // <x/>: opened and closed
        return true;
    }
    const size_t longueur = static_cast<size_t>(fin - debut) + 1;
    // past twice the stack where a cut may fall, the scan gives up rather
    // than hold a stack that no piece could take
    if (octets_pile_ + longueur + (profondeur_ + 1) * sizeof(entree) >
            2 * limite_pile_ ||
        (profondeur_ == capacite_pile_ && !agrandit_pile())) {
        etat_ = arret;
        return false;
    }
    pile_[profondeur_++] = {position(debut), longueur, pas_copiee};
    octets_pile_ += longueur;
    ouvrante_ = true;
    return true;
}

bool decoupeur::agrandit_pile() {
    size_t n = capacite_pile_ == 0 ? 64 : capacite_pile_ * 2;
    void *plus = realloc(pile_, n * sizeof(entree));
    if (plus == nullptr)
        return false;
    pile_ = static_cast<entree *>(plus);
    capacite_pile_ = n;
    return true;
}

inline void decoupeur::depile() {
    if (profondeur_ == 0) {
        etat_ = arret;
        return;
    }
    --profondeur_;
    const entree &e = entrees()[profondeur_];
    octets_pile_ -= e.longueur;
    if (e.copie != pas_copiee)
        arene_.tronque(e.copie);
    if (non_copiees_ > profondeur_)
        non_copiees_ = profondeur_;
    ouvrante_ = false;
    if (profondeur_ == 0)
        etat_ = arret; // the root has ended: the rest is the last piece
}

bool decoupeur::remplit_coupure(coupure &c) const {
    c.position = position(p_);
    c.profondeur = profondeur_;
    c.ouvrante = ouvrante_;
    c.ouvrantes.vide();
    c.fermantes.vide();
    bool ok = true;
    for (size_t i = 0; ok && i < profondeur_; ++i)
        ok = c.ouvrantes.ajoute(octets_de(entrees()[i]), entrees()[i].longueur);
    for (size_t k = profondeur_; ok && k-- > 0;) {
        const char *nom = octets_de(entrees()[k]) + 1;
        const char *fin = nom;
        while (*fin != '>' && *fin != '/' &&
               !blanc(static_cast<unsigned char>(*fin)))
            ++fin;
        ok = c.fermantes.ajoute("</", 2) &&
             c.fermantes.ajoute(nom, static_cast<size_t>(fin - nom)) &&
             c.fermantes.ajoute(">", 1);
    }
    return ok;
}

bool decoupeur::coupure_suivante(off_t cible, coupure &c) {
    if (!avance(cible, false))
        return false;
    if (remplit_coupure(c))
        return true;
    etat_ = arret;
    return false;
}

bool decoupeur::balise_fermante() {
    const char *g = cherche<'>'>(p_ + 2);
    if (*g == '\0')
        return incomplete(g);
    p_ = g + 1;
    depile();
    return true;
}

bool decoupeur::incomplete(const char *zero) {
    if (zero != fin_ || static_cast<size_t>(fin_ - p_) > limite_pile_ + 4096)
        etat_ = arret;
    return false;
}

bool decoupeur::balise_ouvrante(off_t cible, bool jusqu_a_la_racine,
                                bool &coupe) {
    off_t pos = position(p_);
    if (dans_racine_ && pos >= cible && octets_pile_ <= limite_pile_) {
        coupe = true;
        return true;
    }
    const char *g = fin_de_balise(p_ + 2);
    if (*g == '\0')
        return incomplete(g);
    if (!dans_racine_ && pos > limite_prologue_) {
        etat_ = arret;
        return true;
    }
    const char *debut = p_;
    p_ = g + 1;
    if (!dans_racine_) {
        prologue_ = pos;
        dans_racine_ = true;
        empile(debut, g);
        if (profondeur_ == 0)
            etat_ = arret; // <racine/>: nothing to cut
        coupe = jusqu_a_la_racine;
        return true;
    }
    empile(debut, g);
    return true;
}

bool decoupeur::balise_bang() {
    const size_t n = static_cast<size_t>(fin_ - p_);
    if (n < 9 && position(fin_) < taille_)
        return false;
    repetes_ = 0;
    retour_ = texte;
    if (n >= 4 && memcmp(p_, "<!--", 4) == 0) {
        p_ += 4;
        etat_ = commentaire;
    } else if (dans_racine_ && n >= 9 && memcmp(p_, "<![CDATA[", 9) == 0) {
        p_ += 9;
        etat_ = cdata;
    } else if (!dans_racine_ && !doctype_vu_ && n >= 9 &&
               memcmp(p_, "<!DOCTYPE", 9) == 0) {
        doctype_vu_ = true;
        p_ += 9;
        etat_ = doctype;
    } else {
        etat_ = arret;
    }
    return true;
}

bool decoupeur::balise(off_t cible, bool jusqu_a_la_racine, bool &coupe) {
    coupe = false;
    if (fin_ - p_ < 2)
        return false;
    auto c = static_cast<unsigned char>(p_[1]);
    if (c == '/' && dans_racine_)
        return balise_fermante();
    if (debut_de_nom(c))
        return balise_ouvrante(cible, jusqu_a_la_racine, coupe);
    if (c == '!')
        return balise_bang();
    if (c == '?') {
        p_ += 2;
        retour_ = texte;
        repetes_ = 0;
        etat_ = instruction;
    } else {
        etat_ = arret;
    }
    return true;
}

bool decoupeur::balise_du_sous_ensemble() {
    // <!-- a comment; <? a processing instruction; <!ELEMENT, <!ATTLIST,
    // <!NOTATION; an entity declaration ends the scan: expat's
    // amplification limits would count its expansions per piece, not as
    // one reading does
    const size_t n = static_cast<size_t>(fin_ - p_);
    if (n < 4 && position(fin_) < taille_)
        return false;
    repetes_ = 0;
    retour_ = sous_ensemble;
    if (n >= 4 && memcmp(p_, "<!--", 4) == 0) {
        p_ += 4;
        etat_ = commentaire;
    } else if (n >= 2 && p_[1] == '?') {
        p_ += 2;
        etat_ = instruction;
    } else if (n >= 4 &&
               (memcmp(p_, "<!EL", 4) == 0 || memcmp(p_, "<!AT", 4) == 0 ||
                memcmp(p_, "<!NO", 4) == 0)) {
        p_ += 4;
        etat_ = declaration;
    } else {
        etat_ = arret;
    }
    return true;
}

void decoupeur::dans_le_contenu(off_t cible) {
    const char *p = p_;
    // a start tag from there on may be cut before
    const off_t seuil = cible - base_;
    if (fin_ - p < 64)
        return;
    troncon t(p, fin_);
    for (;;) {
        const char *q =
            t.suivant(p, [](const troncon &u) { return u.chevron; });
        if (q == nullptr)
            break;
        p = q;
        const auto c = static_cast<unsigned char>(p[1]);
        if (c == '/') {
            const char *g =
                t.suivant(p + 2, [](const troncon &u) { return u.ferme; });
            if (g == nullptr || profondeur_ <= 1)
                break;
            p = g + 1;
            depile();
            continue;
        }
        if (!debut_de_nom(c) ||
            (p - tampon_ >= seuil && octets_pile_ <= limite_pile_))
            break;
        const char *g = t.fin_ouvrante(p + 2);
        if (g == nullptr || !empile(p, g))
            break;
        p = g + 1;
    }
    p_ = p;
}

int decoupeur::dans_le_texte(off_t cible, bool jusqu_a_la_racine) {
    while (etat_ == texte) {
        if (dans_racine_)
            dans_le_contenu(cible);
        p_ = cherche<'<'>(p_);
        if (*p_ == '\0') {
            if (p_ != fin_)
                etat_ = arret;
            break;
        }
        bool coupe = false;
        if (!balise(cible, jusqu_a_la_racine, coupe)) {
            if (etat_ == arret || !remplit(p_))
                return 0;
            continue;
        }
        if (coupe)
            return 1;
    }
    return -1;
}

void decoupeur::jusqu_a_la_fin() {
    // two '-' or ']' in a row (or more), then '>'
    const char marque = etat_ == commentaire ? '-' : ']';
    while (p_ < fin_) {
        if (*p_ == '>' && repetes_ >= 2) {
            ++p_;
            etat_ = retour_;
            return;
        }
        if (*p_ == marque) {
            ++repetes_;
            ++p_;
            continue;
        }
        repetes_ = 0;
        p_ = marque == '-' ? cherche<'-'>(p_) : cherche<']'>(p_);
        if (*p_ == '\0' && p_ != fin_) {
            etat_ = arret;
            return;
        }
    }
}

void decoupeur::jusqu_a_la_fin_de_l_instruction() {
    while (p_ < fin_) {
        if (*p_ == '>' && repetes_ != 0) {
            ++p_;
            etat_ = retour_;
            return;
        }
        repetes_ = *p_++ == '?' ? 1 : 0;
        if (repetes_ == 0) {
            p_ = cherche<'?'>(p_);
            if (*p_ == '\0' && p_ != fin_) {
                etat_ = arret;
                return;
            }
        }
    }
}

void decoupeur::dans_une_declaration() {
    // up to '>', quoted literals crossed; the DOCTYPE may open its
    // internal subset, a declaration may not refer to a parameter entity
    const bool doc = etat_ == doctype;
    const char *q = p_;
    while (q < fin_ && *q != '>' && *q != '"' && *q != '\'' &&
           !(*q == '[' && doc) && !(*q == '%' && !doc))
        ++q;
    if (q == fin_) {
        p_ = fin_;
        return;
    }
    p_ = q + 1;
    if (*q == '%') {
        etat_ = arret;
    } else if (*q == '>') {
        etat_ = doc ? texte : sous_ensemble;
    } else if (*q == '[') {
        etat_ = sous_ensemble;
    } else {
        guillemet_ = *q;
        etat_ = doc ? doctype_litteral : declaration_litterale;
    }
}

void decoupeur::dans_un_litteral() {
    const char *q = guillemet_ == '"' ? cherche<'"'>(p_) : cherche<'\''>(p_);
    if (*q == '\0') {
        p_ = q;
        if (q != fin_)
            etat_ = arret;
        return;
    }
    p_ = q + 1;
    etat_ = etat_ == doctype_litteral ? doctype : declaration;
}

bool decoupeur::dans_le_sous_ensemble() {
    // blanks between declarations; a parameter entity reference (or
    // anything else) ends the scan
    if (*p_ == '<')
        return balise_du_sous_ensemble() || remplit(p_);
    if (*p_ == ']')
        etat_ = doctype;
    else if (!blanc(static_cast<unsigned char>(*p_)))
        etat_ = arret;
    ++p_;
    return true;
}

bool decoupeur::avance(off_t cible, bool jusqu_a_la_racine) {
    for (;;) {
        if (etat_ == arret || (p_ == fin_ && !remplit(nullptr)))
            return false;
        switch (etat_) {
        case texte: {
            int fin = dans_le_texte(cible, jusqu_a_la_racine);
            if (fin >= 0)
                return fin == 1;
            break;
        }
        case commentaire:
        case cdata:
            jusqu_a_la_fin();
            break;
        case instruction:
            jusqu_a_la_fin_de_l_instruction();
            break;
        case doctype:
        case declaration:
            dans_une_declaration();
            break;
        case doctype_litteral:
        case declaration_litterale:
            dans_un_litteral();
            break;
        case sous_ensemble:
            if (!dans_le_sous_ensemble())
                return false;
            break;
        case arret:
            return false;
        }
        if (jusqu_a_la_racine && base_ > limite_prologue_)
            return false;
    }
}
