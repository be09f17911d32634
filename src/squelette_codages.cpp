// SPDX-License-Identifier: MIT
// squelette_xml's encodings.  Expat reads UTF-8, UTF-16, ISO-8859-1 and
// US-ASCII itself; for any other name a document declares it asks, once,
// for a map of the 256 byte values: a character for each byte that is one,
// -1 for a byte that is none, or minus the length of the sequences a byte
// starts, with a callback that converts such a sequence.  The map comes
// from the C library's iconv, which knows the name (its aliases, in any
// case): every byte alone, then every second byte after a byte that iconv
// finds incomplete alone.  A first byte must start sequences of one
// length: where iconv completes some second bytes and waits for more after
// others (GB18030), expat cannot read the encoding, and neither where a
// sequence changes the meaning of what follows (ISO-2022, HZ) or where the
// ASCII characters XML is made of are not their own bytes (UTF-7, UTF-32,
// UCS-2, EBCDIC): the handler refuses those, and says why.
//
// Nothing here runs for a document in one of expat's own encodings but
// note_debut and note_declaration, once each.
#include "squelette_codages.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <strings.h>

namespace {

// What iconv makes of one short sequence, converted alone.
enum class sonde : unsigned char {
    un,        // exactly one character, every byte taken
    incomplet, // the bytes begin a longer sequence
    invalide,  // not the beginning of a character
    vide,      // taken whole, no character: a change of state
    plusieurs, // several characters
};

iconv_t conversion(const codage_document &d) {
    return static_cast<iconv_t>(d.iconv);
}

sonde essaie(iconv_t cd, const unsigned char *s, size_t n, uint32_t &c) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char entree[8];
    memcpy(entree, s, n);
    char *e = entree;
    size_t reste = n;
    char sortie[32];
    char *o = sortie;
    size_t place = sizeof sortie;
    size_t r = iconv(cd, &e, &reste, &o, &place);
    if (r == static_cast<size_t>(-1)) {
        if (errno == EILSEQ)
            return sonde::invalide;
        if (errno == EINVAL)
            return sonde::incomplet;
        return errno == E2BIG ? sonde::plusieurs : sonde::invalide;
    }
    // What a module holds back (a letter that a following accent could
    // join) comes out when it is told that the input has ended.
    if (iconv(cd, nullptr, nullptr, &o, &place) == static_cast<size_t>(-1))
        return errno == E2BIG ? sonde::plusieurs : sonde::invalide;
    size_t caracteres = (sizeof sortie - place) / 4;
    if (caracteres == 0)
        return sonde::vide;
    if (caracteres > 1)
        return sonde::plusieurs;
    const auto *u = reinterpret_cast<const unsigned char *>(sortie);
    c = uint32_t{u[0]} << 24 | uint32_t{u[1]} << 16 | uint32_t{u[2]} << 8 |
        uint32_t{u[3]};
    return sonde::un;
}

// What iconv makes of each of the 256 sequences of n bytes that begin with
// the n - 1 bytes of `s`, into r and c.  In one call of iconv where it can:
// the sequences one after the other, each followed by a newline (which the
// encoding has on its own byte, as checked before), so that a sequence that
// converts to one character shows as that character and a newline, and one
// that iconv refuses stops it where it starts, and is tried alone; on
// anything else (no character or several) the sequences are all tried one
// by one.
void essaie_tous(iconv_t cd, unsigned char *s, size_t n, sonde (&r)[256],
                 uint32_t (&c)[256]) {
    const size_t pas = n + 1;
    unsigned char entree[256 * 7];
    for (unsigned t = 0; t < 256; ++t) {
        memcpy(entree + t * pas, s, n - 1);
        entree[t * pas + n - 1] = static_cast<unsigned char>(t);
        entree[t * pas + n] = '\n';
    }
    unsigned char sortie[256 * 2 * 4];
    auto mot = [&](size_t i) {
        const unsigned char *u = sortie + i;
        return uint32_t{u[0]} << 24 | uint32_t{u[1]} << 16 |
               uint32_t{u[2]} << 8 | uint32_t{u[3]};
    };
    char *e = reinterpret_cast<char *>(entree);
    size_t reste = 256 * pas;
    char *o = reinterpret_cast<char *>(sortie);
    size_t place = sizeof sortie;
    size_t fait = 0; // sequences known
    size_t lus = 0;  // output bytes accounted for
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (fait < 256) {
        size_t k = iconv(cd, &e, &reste, &o, &place);
        bool refus = k == static_cast<size_t>(-1);
        if (refus && (errno != EILSEQ || reste % pas != 0))
            break;
        auto ecrits = static_cast<size_t>(o - reinterpret_cast<char *>(sortie));
        size_t jusque = 256 - reste / pas;
        while (fait < jusque && lus + 8 <= ecrits && mot(lus) != '\n' &&
               mot(lus + 4) == '\n') {
            r[fait] = sonde::un;
            c[fait++] = mot(lus);
            lus += 8;
        }
        if (fait < jusque || !refus)
            break;
        // iconv refuses the sequence at e, or what it and the newline make:
        // tried alone; one that waits for more ends the batch.
        s[n - 1] = static_cast<unsigned char>(fait);
        r[fait] = essaie(cd, s, n, c[fait]);
        if (r[fait++] == sonde::incomplet)
            break;
        e += pas;
        reste -= pas;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    for (; fait < 256; ++fait) {
        s[n - 1] = static_cast<unsigned char>(fait);
        r[fait] = essaie(cd, s, n, c[fait]);
    }
}

// The ASCII characters that expat needs on their own bytes, as it checks
// them: blanks and every printable one but $ @ \ ^ ` { } ~.
bool ascii_de_xml(unsigned c) {
    if (c == '\t' || c == '\n' || c == '\r')
        return true;
    if (c < 0x20 || c >= 0x7f)
        return false;
    return strchr("$@\\^`{}~", static_cast<int>(c)) == nullptr;
}

bool refuse(codage_document &d, refus_codage r, unsigned octet,
            unsigned ascii = 0) {
    d.refus = r;
    d.octet_refuse = octet;
    d.ascii_refuse = ascii;
    return false;
}

// What iconv makes of every sequence that extends `s` (n bytes, the last
// one tried with each byte value): how many are characters and how many
// wait for more, and one of these, preferably one whose last byte is not
// incomplete alone; false, the encoding refused, on a change of state.
struct essais {
    size_t complets = 0;
    size_t incomplets = 0;
    unsigned attendu = 0;
};

bool prolonge(codage_document &d, iconv_t cd, unsigned char *s, size_t n,
              const sonde (&seul)[256], essais &e) {
    sonde r[256];
    uint32_t c[256];
    essaie_tous(cd, s, n, r, c);
    for (unsigned t = 0; t < 256; ++t) {
        switch (r[t]) {
        case sonde::un:
            ++e.complets;
            break;
        case sonde::incomplet:
            if (e.incomplets++ == 0 || seul[e.attendu] == sonde::incomplet)
                e.attendu = t;
            break;
        case sonde::vide:
            return refuse(d, refus_codage::etats, s[0]);
        case sonde::plusieurs:
        case sonde::invalide:
            break;
        }
    }
    return true;
}

// The characters of every pair that starts with `premier`, kept in d.paires
// when the pairs are whole; in `attend` the second bytes after which iconv
// waits for more.
bool paires(codage_document &d, iconv_t cd, unsigned premier,
            bool (&attend)[256], essais &e) {
    auto *paire = static_cast<int32_t *>(malloc(256 * sizeof(int32_t)));
    if (paire == nullptr)
        return refuse(d, refus_codage::memoire, premier);
    unsigned char s[2] = {static_cast<unsigned char>(premier), 0};
    sonde rs[256];
    uint32_t cs[256];
    essaie_tous(cd, s, 2, rs, cs);
    for (unsigned t = 0; t < 256; ++t) {
        sonde r = rs[t];
        uint32_t c = cs[t];
        paire[t] = r == sonde::un          ? static_cast<int32_t>(c)
                   : r == sonde::plusieurs ? -2
                                           : -1;
        e.complets += r == sonde::un ? 1 : 0;
        e.incomplets += r == sonde::incomplet ? 1 : 0;
        attend[t] = r == sonde::incomplet;
        if (r == sonde::vide) {
            free(paire);
            return refuse(d, refus_codage::etats, premier);
        }
    }
    if (e.incomplets == 0 && e.complets > 0)
        d.paires[premier] = paire;
    else
        free(paire);
    return true;
}

// Every third byte after each pair of `s` that iconv waits on (attend),
// into e; in s, the three bytes of one sequence that waits for more, one
// whose last byte is not incomplete alone if there is one.
bool triplets(codage_document &d, iconv_t cd, unsigned char *s,
              const bool (&attend)[256], const sonde (&seul)[256], essais &e) {
    essais trois;
    unsigned suite[2] = {0, 0};
    for (unsigned t = 0; t < 256; ++t) {
        if (!attend[t])
            continue;
        s[1] = static_cast<unsigned char>(t);
        size_t avant = trois.incomplets;
        unsigned choisi = trois.attendu;
        if (!prolonge(d, cd, s, 3, seul, trois))
            return false;
        bool mieux = trois.incomplets > avant &&
                     (avant == 0 || (seul[choisi] == sonde::incomplet &&
                                     seul[trois.attendu] != sonde::incomplet));
        if (mieux) {
            suite[0] = t;
            suite[1] = trois.attendu;
        } else {
            trois.attendu = choisi;
        }
    }
    e = trois;
    s[1] = static_cast<unsigned char>(suite[0]);
    s[2] = static_cast<unsigned char>(suite[1]);
    return true;
}

// The map's entry for `premier`, a byte that iconv finds incomplete alone:
// every second byte is tried, then every third after the pairs that are
// still incomplete; past three bytes one of the sequences iconv waits on
// stands for all of them (the callback converts with iconv itself, so that
// a longer sequence that does not fit is a character refused, never
// another one).  Past four bytes expat reads nothing: a byte that starts
// only longer sequences is none, one that starts characters that long
// makes the encoding refused.
bool longueur(codage_document &d, iconv_t cd, unsigned premier,
              const sonde (&seul)[256]) {
    bool attend[256] = {};
    essais e;
    if (!paires(d, cd, premier, attend, e))
        return false;
    unsigned char s[6] = {static_cast<unsigned char>(premier)};
    size_t n = 2;
    if (e.incomplets > 0 && e.complets == 0) {
        if (!triplets(d, cd, s, attend, seul, e))
            return false;
        n = 3;
    }
    while (e.incomplets > 0 && e.complets == 0 && n < 6) {
        essais suivant;
        if (!prolonge(d, cd, s, n + 1, seul, suivant))
            return false;
        s[n] = static_cast<unsigned char>(suivant.attendu);
        e = suivant;
        ++n;
    }
    if (e.complets > 0 && e.incomplets > 0)
        return refuse(d, refus_codage::longueur_variable, premier);
    if (e.complets > 0 && n > 4)
        return refuse(d, refus_codage::trop_long, premier);
    d.carte[premier] = e.complets > 0 ? -static_cast<int>(n) : -1;
    return true;
}

bool construit_carte(codage_document &d, iconv_t cd) {
    sonde seul[256];
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned char o = static_cast<unsigned char>(b);
        uint32_t c = 0;
        seul[b] = essaie(cd, &o, 1, c);
        // A byte that is several characters, or one past U+FFFF, which
        // expat takes from no map, is none here: the message at such a
        // byte asks iconv again and says which.
        d.carte[b] =
            seul[b] == sonde::un && c <= 0xffff ? static_cast<int>(c) : -1;
    }
    // The printable ones first, so that the message shows the character.
    for (unsigned k = 0; k < 0x80; ++k) {
        unsigned b = (k + 0x21) & 0x7f;
        if (ascii_de_xml(b) && d.carte[b] != static_cast<int>(b))
            return refuse(d, refus_codage::ascii_ailleurs, b, b);
    }
    for (unsigned b = 0x80; b < 256; ++b)
        if (d.carte[b] >= 0 && ascii_de_xml(static_cast<unsigned>(d.carte[b])))
            return refuse(d, refus_codage::ascii_double, b,
                          static_cast<unsigned>(d.carte[b]));
    for (unsigned b = 0; b < 256; ++b) {
        if (seul[b] == sonde::vide)
            return refuse(d, refus_codage::etats, b);
        if (seul[b] == sonde::incomplet && !longueur(d, cd, b, seul))
            return false;
    }
    return true;
}

int XMLCALL convertit(void *donnees, const char *s) {
    const auto &d = *static_cast<const codage_document *>(donnees);
    const auto *o = reinterpret_cast<const unsigned char *>(s);
    if (const int32_t *paire = d.paires[o[0]]; paire != nullptr)
        return paire[o[1]] < 0 ? -1 : paire[o[1]];
    uint32_t c = 0;
    auto n = static_cast<size_t>(-d.carte[o[0]]);
    return essaie(conversion(d), o, n, c) == sonde::un ? static_cast<int>(c)
                                                       : -1;
}

int donne_carte(codage_document &d, XML_Encoding *info) {
    bool sequences = false;
    for (unsigned b = 0; b < 256; ++b) {
        info->map[b] = d.carte[b];
        sequences = sequences || d.carte[b] < -1;
    }
    info->data = &d;
    info->convert = sequences ? convertit : nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

int XMLCALL codage_inconnu(void *donnees, const XML_Char *nom,
                           XML_Encoding *info) {
    auto &d = *static_cast<codage_document *>(donnees);
    // A parser of the same document that declares the same name takes the
    // map already made.
    if (d.famille == famille_codage::carte && strcasecmp(d.nom, nom) == 0)
        return donne_carte(d, info);
    d.oublie_carte();
    note_declaration(d, nom);
    iconv_t cd = iconv_open("UTF-32BE", nom);
    // iconv's own value for failure is (iconv_t)-1.
    if (cd ==
        reinterpret_cast<iconv_t>(-1)) { // NOLINT(performance-no-int-to-ptr)
        refuse(d, refus_codage::inconnu, 0);
        return XML_STATUS_ERROR;
    }
    d.iconv = cd;
    if (!construit_carte(d, cd))
        return XML_STATUS_ERROR;
    d.famille = famille_codage::carte;
    return donne_carte(d, info);
}

} // namespace

void codage_document::oublie_carte() {
    for (int32_t *&p : paires) {
        free(p);
        p = nullptr;
    }
    if (iconv != nullptr)
        iconv_close(conversion(*this));
    iconv = nullptr;
}

void installe_codages(XML_Parser p, codage_document &c) {
    XML_SetUnknownEncodingHandler(p, codage_inconnu, &c);
}

void note_debut(codage_document &c, const char *octets, size_t n) {
    if (n < 2)
        return;
    auto a = static_cast<unsigned char>(octets[0]);
    auto b = static_cast<unsigned char>(octets[1]);
    if ((a == 0xff && b == 0xfe) || (a == '<' && b == 0)) {
        c.famille = famille_codage::utf16le;
        strcpy(c.nom, "UTF-16");
    } else if ((a == 0xfe && b == 0xff) || (a == 0 && b == '<')) {
        c.famille = famille_codage::utf16be;
        strcpy(c.nom, "UTF-16");
    }
}

void note_declaration(codage_document &c, const char *nom) {
    if (nom == nullptr || c.famille == famille_codage::carte)
        return;
    size_t n = strlen(nom);
    if (n >= sizeof c.nom)
        n = sizeof c.nom - 1;
    memcpy(c.nom, nom, n);
    c.nom[n] = '\0';
    if (c.famille == famille_codage::utf16le ||
        c.famille == famille_codage::utf16be)
        return;
    if (strcasecmp(nom, "ISO-8859-1") == 0)
        c.famille = famille_codage::latin1;
    else if (strcasecmp(nom, "US-ASCII") == 0)
        c.famille = famille_codage::ascii;
}

namespace {

size_t utf8(const unsigned char *o, size_t n, uint32_t &c) {
    unsigned b = o[0];
    if (b < 0x80) {
        c = b;
        return 1;
    }
    size_t l = b >= 0xc2 && b <= 0xdf   ? 2
               : b >= 0xe0 && b <= 0xef ? 3
               : b >= 0xf0 && b <= 0xf4 ? 4
                                        : 0;
    if (l == 0 || n < l)
        return 0;
    uint32_t v = b & (0x7fU >> l);
    for (size_t i = 1; i < l; ++i) {
        if ((o[i] & 0xc0) != 0x80)
            return 0;
        v = v << 6 | (o[i] & 0x3fU);
    }
    static constexpr uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < minimum[l] || v > 0x10ffff || (v >= 0xd800 && v <= 0xdfff))
        return 0;
    c = v;
    return l;
}

size_t utf16(const unsigned char *o, size_t n, bool petit, uint32_t &c) {
    auto mot = [&](size_t i) {
        return petit ? o[i] | unsigned{o[i + 1]} << 8
                     : unsigned{o[i]} << 8 | o[i + 1];
    };
    if (n < 2)
        return 0;
    unsigned u = mot(0);
    if (u < 0xd800 || u > 0xdfff) {
        c = u;
        return 2;
    }
    if (u > 0xdbff || n < 4)
        return 0;
    unsigned v = mot(2);
    if (v < 0xdc00 || v > 0xdfff)
        return 0;
    c = 0x10000 + ((u - 0xd800) << 10) + (v - 0xdc00);
    return 4;
}

} // namespace

size_t caractere(const codage_document &d, const unsigned char *o, size_t n,
                 uint32_t &c, lecture_sequence *lu) {
    lecture_sequence rien = lecture_sequence::aucun;
    lecture_sequence &l = lu != nullptr ? *lu : rien;
    l = lecture_sequence::aucun;
    if (n == 0)
        return 0;
    size_t longueur_lue = 0;
    switch (d.famille) {
    case famille_codage::utf8:
        longueur_lue = utf8(o, n, c);
        break;
    case famille_codage::latin1:
        c = o[0];
        longueur_lue = 1;
        break;
    case famille_codage::ascii:
        c = o[0];
        longueur_lue = o[0] < 0x80 ? 1 : 0;
        break;
    case famille_codage::utf16le:
    case famille_codage::utf16be:
        longueur_lue = utf16(o, n, d.famille == famille_codage::utf16le, c);
        break;
    case famille_codage::carte: {
        int m = d.carte[o[0]];
        if (m >= 0) {
            c = static_cast<uint32_t>(m);
            longueur_lue = 1;
            break;
        }
        // A byte or a sequence that the map gives as none: iconv says
        // whether it is none, several characters, or one past U+FFFF.
        size_t k = m == -1 ? 1 : static_cast<size_t>(-m);
        if (n < k)
            return 0;
        sonde s = sonde::invalide;
        if (const int32_t *paire = d.paires[o[0]];
            paire != nullptr && paire[o[1]] >= 0) {
            c = static_cast<uint32_t>(paire[o[1]]);
            s = sonde::un;
        } else {
            s = essaie(conversion(d), o, k, c);
        }
        if (s == sonde::plusieurs)
            l = lecture_sequence::plusieurs;
        if (s == sonde::un)
            longueur_lue = k;
        break;
    }
    }
    if (longueur_lue > 0)
        l = lecture_sequence::caractere;
    return longueur_lue;
}

size_t unite(const codage_document &d) {
    return d.famille == famille_codage::utf16le ||
                   d.famille == famille_codage::utf16be
               ? 2
               : 1;
}

int ascii_en(const codage_document &d, const unsigned char *o, size_t n) {
    switch (d.famille) {
    case famille_codage::utf16le:
        return n >= 2 && o[1] == 0 && o[0] < 0x80 ? o[0] : -1;
    case famille_codage::utf16be:
        return n >= 2 && o[0] == 0 && o[1] < 0x80 ? o[1] : -1;
    case famille_codage::carte:
        return n >= 1 && o[0] < 0x80 && d.carte[o[0]] == o[0] ? o[0] : -1;
    default:
        return n >= 1 && o[0] < 0x80 ? o[0] : -1;
    }
}
