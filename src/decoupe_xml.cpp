// SPDX-License-Identifier: MIT
// The cut scan of the parallel reading (see decoupe_xml.h): a state machine
// over the document's bytes, read with pread in blocks, that resumes at any
// byte, so that a construct may straddle two blocks.  Text, comments, CDATA
// sections, processing instructions and attribute values are crossed with
// memchr; the start tags of the open elements are kept, byte for byte, one
// after the other, for the pieces that begin inside them.
#include "decoupe_xml.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace {

// Bytes read per pread.
constexpr size_t bloc_scan = size_t{1} << 18;

bool debut_de_nom(unsigned char c) {
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           c == '_' || c == ':';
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

// The bytes that stop the crossing of a start tag: its end, the quotes of
// an attribute value, and the zero byte, which XML allows nowhere and which
// the buffer holds after its last byte.
struct arrets_de_balise {
    bool arrete[256] = {};
    constexpr arrets_de_balise() {
        for (unsigned char c : {'>', '"', '\'', '\0'})
            arrete[c] = true;
    }
};
constexpr arrets_de_balise arrets;

// The '>' that ends the start tag whose name begins before `p`, outside
// quoted attribute values; nullptr when the buffer ends first (at its zero
// byte, `fin`); a zero byte of the document, which ends the scan, where
// there is one.
const char *fin_de_balise(const char *p, const char *fin) {
    for (;;) {
        while (!arrets.arrete[static_cast<unsigned char>(*p)])
            ++p;
        char c = *p;
        if (c == '>')
            return p;
        if (c == '\0')
            return p == fin ? nullptr : p;
        ++p;
        while (*p != c && *p != '\0')
            ++p;
        if (*p == '\0')
            return p == fin ? nullptr : p;
        ++p;
    }
}

} // namespace

decoupeur::decoupeur(int fd, off_t taille, size_t limite_pile)
    : fd_(fd), taille_(taille), limite_pile_(limite_pile),
      tampon_(static_cast<char *>(malloc(bloc_scan + 1))),
      capacite_(bloc_scan) {
    if (tampon_ == nullptr)
        etat_ = arret;
    else
        tampon_[0] = '\0';
    p_ = fin_ = tampon_;
}

decoupeur::~decoupeur() {
    free(tampon_);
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
        void *plus = realloc(tampon_, capacite_ * 2 + 1);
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
    tampon_[garde_n + n] = '\0'; // where fin_de_balise stops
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

void decoupeur::empile(const char *debut, const char *fin) {
    if (fin[-1] == '/') {
        ouvrante_ = false; // <x/>: opened and closed
        return;
    }
    entree e{position(debut), static_cast<size_t>(fin - debut) + 1, pas_copiee};
    // past twice the stack where a cut may fall, the scan gives up rather
    // than hold a stack that no piece could take
    if (octets_pile_ + e.longueur + (profondeur_ + 1) * sizeof e >
            2 * limite_pile_ ||
        !entrees_.ajoute(reinterpret_cast<const char *>(&e), sizeof e)) {
        etat_ = arret;
        return;
    }
    ++profondeur_;
    octets_pile_ += e.longueur;
    ouvrante_ = true;
}

void decoupeur::depile() {
    if (profondeur_ == 0) {
        etat_ = arret;
        return;
    }
    --profondeur_;
    const entree &e = entrees()[profondeur_];
    octets_pile_ -= e.longueur;
    if (e.copie != pas_copiee)
        arene_.tronque(e.copie);
    entrees_.tronque(profondeur_ * sizeof(entree));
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
    const size_t n = static_cast<size_t>(fin_ - p_);
    const void *g = memchr(p_ + 2, '>', n - 2);
    if (g == nullptr) {
        if (n > limite_pile_ + 4096)
            etat_ = arret;
        return false;
    }
    p_ = static_cast<const char *>(g) + 1;
    depile();
    return true;
}

bool decoupeur::balise_ouvrante(off_t cible, bool jusqu_a_la_racine,
                                bool &coupe) {
    // kept whole in the buffer: a start tag that a cut may still fall
    // before, and some room
    const size_t n = static_cast<size_t>(fin_ - p_);
    off_t pos = position(p_);
    if (dans_racine_ && pos >= cible && octets_pile_ <= limite_pile_) {
        coupe = true;
        return true;
    }
    const char *g = fin_de_balise(p_ + 2, fin_);
    if (g == nullptr) {
        if (n > limite_pile_ + 4096)
            etat_ = arret;
        return false;
    }
    if (*g != '>' || (!dans_racine_ && pos > limite_prologue_)) {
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

int decoupeur::dans_le_texte(off_t cible, bool jusqu_a_la_racine) {
    while (etat_ == texte && p_ != fin_) {
        if (*p_ != '<') {
            const void *q = memchr(p_, '<', static_cast<size_t>(fin_ - p_));
            if (q == nullptr) {
                p_ = fin_;
                break;
            }
            p_ = static_cast<const char *>(q);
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
        const void *q = memchr(p_, marque, static_cast<size_t>(fin_ - p_));
        p_ = q == nullptr ? fin_ : static_cast<const char *>(q);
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
            const void *q = memchr(p_, '?', static_cast<size_t>(fin_ - p_));
            p_ = q == nullptr ? fin_ : static_cast<const char *>(q);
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
    const void *q = memchr(p_, guillemet_, static_cast<size_t>(fin_ - p_));
    if (q == nullptr) {
        p_ = fin_;
        return;
    }
    p_ = static_cast<const char *>(q) + 1;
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
