// SPDX-License-Identifier: MIT
// squelette_xml's messages for a document it cannot read.  Expat gives an
// error code and a place; the bytes there, which expat keeps in its buffer
// (XML_GetInputContext), tell more: the closing tag of a mismatch, the
// entity that is not declared, the attribute given twice, the character
// that is not allowed and where it stands.  Each analysis below reads only
// what makes its message true, and when the bytes do not tell, the message
// stays expat's own, in French.
#include "squelette_messages.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// --- The names kept for the messages ------------------------------------

pile_noms::~pile_noms() {
    free(noms_);
    free(entrees_);
}

namespace {

// Grows `bloc` to hold `voulue` bytes, doubling.
bool grandit(void *&bloc, size_t &capacite, size_t voulue) {
    if (voulue <= capacite)
        return true;
    size_t nouvelle = capacite * 2 > voulue ? capacite * 2 : voulue;
    void *p = realloc(bloc, nouvelle);
    if (p == nullptr)
        return false;
    bloc = p;
    capacite = nouvelle;
    return true;
}

} // namespace

bool pile_noms::empile_en_grandissant(const char *nom, size_t taille,
                                      unsigned long numero) {
    void *noms = noms_;
    void *entrees = entrees_;
    size_t octets_entrees = capacite_entrees_ * sizeof(entree);
    bool ok = taille < SIZE_MAX - taille_ &&
              grandit(noms, capacite_noms_, taille_ + taille + 1);
    noms_ = static_cast<char *>(noms);
    ok = ok && grandit(entrees, octets_entrees, (nombre_ + 1) * sizeof(entree));
    entrees_ = static_cast<entree *>(entrees);
    capacite_entrees_ = octets_entrees / sizeof(entree);
    if (!ok)
        return false;
    entrees_[nombre_++] = {taille_, numero};
    memcpy(noms_ + taille_, nom, taille);
    taille_ += taille;
    noms_[taille_++] = '\0';
    return true;
}

bool pile_noms::contient(const char *nom, size_t taille) const {
    for (size_t i = 0; i < nombre_; ++i) {
        const char *n = noms_ + entrees_[i].debut;
        if (strlen(n) == taille && memcmp(n, nom, taille) == 0)
            return true;
    }
    return false;
}

namespace {

// --- Text for the messages ---------------------------------------------

// UTF-8 text of bounded size: what does not fit is cut at a character and
// marked with an ellipsis.
class texte {
  public:
    void ajoute(uint32_t c) {
        char u[4];
        size_t n = 0;
        if (c < 0x80) {
            u[n++] = static_cast<char>(c);
        } else if (c < 0x800) {
            u[n++] = static_cast<char>(0xc0 | c >> 6);
            u[n++] = static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            u[n++] = static_cast<char>(0xe0 | c >> 12);
            u[n++] = static_cast<char>(0x80 | (c >> 6 & 0x3f));
            u[n++] = static_cast<char>(0x80 | (c & 0x3f));
        } else {
            u[n++] = static_cast<char>(0xf0 | c >> 18);
            u[n++] = static_cast<char>(0x80 | (c >> 12 & 0x3f));
            u[n++] = static_cast<char>(0x80 | (c >> 6 & 0x3f));
            u[n++] = static_cast<char>(0x80 | (c & 0x3f));
        }
        if (coupe_)
            return;
        if (taille_ + n > limite) {
            memcpy(octets_ + taille_, "\xe2\x80\xa6", 3);
            taille_ += 3;
            coupe_ = true;
        } else {
            memcpy(octets_ + taille_, u, n);
            taille_ += n;
        }
        octets_[taille_] = '\0';
    }
    [[nodiscard]] const char *c_str() const { return octets_; }
    [[nodiscard]] bool vide() const { return taille_ == 0; }

  private:
    static constexpr size_t limite = 200;
    char octets_[limite + 4] = {};
    size_t taille_ = 0;
    bool coupe_ = false;
};

// A character as a message shows it: itself when it can be read, its code
// when it is a blank or a control character.
void montre(texte &t, uint32_t c) {
    if (c > 0x20 && (c < 0x7f || c > 0x9f)) {
        t.ajoute(c);
        return;
    }
    char code[16];
    snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    for (const char *p = code; *p != '\0'; ++p)
        t.ajoute(static_cast<unsigned char>(*p));
}

// --- The bytes around the error --------------------------------------

bool blanc(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool nom_ascii(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' ||
           c == ':';
}

// What expat keeps of the document around the place of the error, in the
// document's encoding: b[0, fin), the error at `pos`.
struct vue {
    const codage_document &d;
    const unsigned char *b = nullptr;
    size_t pos = 0;
    size_t fin = 0;
    size_t u = 1;

    vue(XML_Parser p, const codage_document &c) : d(c), u(unite(c)) {
        int decalage = 0;
        int taille = 0;
        const char *contexte = XML_GetInputContext(p, &decalage, &taille);
        if (contexte != nullptr && decalage >= 0 && decalage <= taille) {
            b = reinterpret_cast<const unsigned char *>(contexte);
            pos = static_cast<size_t>(decalage);
            fin = static_cast<size_t>(taille);
        }
    }

    [[nodiscard]] bool lisible() const { return b != nullptr; }

    // The ASCII character at i, or -1 (none, or outside what is kept).
    [[nodiscard]] int a(size_t i) const {
        return b != nullptr && i < fin ? ascii_en(d, b + i, fin - i) : -1;
    }
    // The ASCII character k units before the error, or -1.
    [[nodiscard]] int avant(size_t k) const {
        return pos >= k * u ? a(pos - k * u) : -1;
    }
    // The character at i: its length, 0 when there is none.
    size_t car(size_t i, uint32_t &c, lecture_sequence *lu = nullptr) const {
        return b != nullptr && i < fin ? caractere(d, b + i, fin - i, c, lu)
                                       : 0;
    }
    // Whether the character at i may be in a name: an ASCII name character
    // or any other that is not ASCII.
    [[nodiscard]] bool dans_un_nom(size_t i) const {
        uint32_t c = 0;
        return car(i, c) > 0 && (c >= 0x80 || nom_ascii(static_cast<int>(c)));
    }
    // The name that starts at i into t; the place after it (i: none).
    size_t nom(size_t i, texte &t) const {
        uint32_t c = 0;
        size_t n = 0;
        while ((n = car(i, c)) > 0 &&
               (c >= 0x80 || nom_ascii(static_cast<int>(c)))) {
            t.ajoute(c);
            i += n;
        }
        return i;
    }
    size_t blancs(size_t i) const {
        while (blanc(a(i)))
            i += u;
        return i;
    }
    // Back over blanks from i (the unit before i): the first unit that is
    // not one, or fin when the start is reached.
    [[nodiscard]] size_t blancs_avant(size_t i) const {
        while (i >= u) {
            i -= u;
            if (!blanc(a(i)))
                return i;
        }
        return fin;
    }
    // Back over a name that ends with the unit at i: its first unit, or fin.
    [[nodiscard]] size_t nom_avant(size_t i) const {
        if (i >= fin || !dans_un_nom_avant(i))
            return fin;
        while (i >= u && dans_un_nom_avant(i - u))
            i -= u;
        return i;
    }
    // Whether the unit at i, looking back, may be part of a name: an ASCII
    // name character, or a byte that is not ASCII.
    [[nodiscard]] bool dans_un_nom_avant(size_t i) const {
        int c = a(i);
        if (c != -1)
            return nom_ascii(c);
        return i < fin && (u == 1 ? b[i] >= 0x80 : true);
    }
};

// Back from the closing quote at `q` to the quote that opens its value, or
// fin when there is none before a '<' or the start of what is kept.
size_t guillemet_ouvrant(const vue &v, size_t q) {
    int c = v.a(q);
    size_t k = q;
    while (k >= v.u) {
        k -= v.u;
        int b = v.a(k);
        if (b == '<')
            return v.fin;
        if (b == c)
            return k;
    }
    return v.fin;
}

// Back from the quote at `q` over `name =` with blanks: the last unit of
// what stands before the name, or fin when the bytes are not that.
size_t avant_un_attribut(const vue &v, size_t q) {
    size_t i = v.blancs_avant(q);
    if (i == v.fin || v.a(i) != '=')
        return v.fin;
    i = v.blancs_avant(i);
    size_t debut = i == v.fin ? v.fin : v.nom_avant(i);
    if (debut == v.fin || debut < v.u || !blanc(v.a(debut - v.u)))
        return v.fin;
    return v.blancs_avant(debut);
}

// Whether the quote at `q` opens an attribute value in a start tag, as the
// bytes before it tell: `="` after a name, and before that only other
// attributes back to `<` and the element's name.
bool ouvre_une_valeur(const vue &v, size_t q) {
    size_t i = avant_un_attribut(v, q);
    while (i != v.fin && (v.a(i) == '"' || v.a(i) == '\'')) {
        // the value of the attribute before: back to its opening quote
        size_t k = guillemet_ouvrant(v, i);
        i = k == v.fin ? v.fin : avant_un_attribut(v, k);
    }
    if (i == v.fin)
        return false;
    size_t element = v.nom_avant(i);
    return element != v.fin && element >= v.u && v.a(element - v.u) == '<';
}

// Whether the error at `pos` stands inside an attribute value of a start
// tag: back to the nearest quote of either kind, one that opens a value.
bool dans_une_valeur(const vue &v, size_t pos) {
    static constexpr int guillemets[] = {'"', '\''};
    for (int q : guillemets) {
        size_t k = pos;
        while (k >= v.u) {
            k -= v.u;
            int c = v.a(k);
            if (c == '<')
                break;
            if (c == q) {
                if (ouvre_une_valeur(v, k))
                    return true;
                break;
            }
        }
    }
    return false;
}

// --- The messages --------------------------------------------------------

// Expat's errors in French, where the bytes tell nothing more; those a
// document cannot cause keep expat's own text.
const char *message_expat(XML_Error code) {
    switch (code) {
    case XML_ERROR_NO_MEMORY:
        return "mémoire épuisée";
    case XML_ERROR_SYNTAX:
        return "erreur de syntaxe";
    case XML_ERROR_NO_ELEMENTS:
        return "fin du document avant la fin de l'élément racine";
    case XML_ERROR_INVALID_TOKEN:
        return "caractère ou construction interdits ici";
    case XML_ERROR_UNCLOSED_TOKEN:
        return "construction non terminée";
    case XML_ERROR_PARTIAL_CHAR:
        return "caractère incomplet";
    case XML_ERROR_TAG_MISMATCH:
        return "la balise fermante ne correspond pas à la balise ouvrante";
    case XML_ERROR_DUPLICATE_ATTRIBUTE:
        return "attribut en double";
    case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
        return "contenu après l'élément racine";
    case XML_ERROR_PARAM_ENTITY_REF:
        return "référence à une entité paramètre dans une déclaration du "
               "sous-ensemble interne, où XML l'interdit";
    case XML_ERROR_UNDEFINED_ENTITY:
        return "entité non définie";
    case XML_ERROR_RECURSIVE_ENTITY_REF:
        return "référence d'entité récursive";
    case XML_ERROR_ASYNC_ENTITY:
        return "entité qui ne se termine pas dans l'élément où elle commence";
    case XML_ERROR_BAD_CHAR_REF:
        return "référence à un caractère interdit";
    case XML_ERROR_BINARY_ENTITY_REF:
        return "référence à une entité non analysée";
    case XML_ERROR_ATTRIBUTE_EXTERNAL_ENTITY_REF:
        return "référence à une entité externe dans un attribut";
    case XML_ERROR_MISPLACED_XML_PI:
        return "déclaration XML ailleurs qu'au début du document";
    case XML_ERROR_UNKNOWN_ENCODING:
        return "codage inconnu";
    case XML_ERROR_INCORRECT_ENCODING:
        return "le codage déclaré n'est pas celui du document";
    case XML_ERROR_UNCLOSED_CDATA_SECTION:
        return "section CDATA non fermée";
    case XML_ERROR_EXTERNAL_ENTITY_HANDLING:
        return "entité externe refusée : seul le document est lu";
    case XML_ERROR_NOT_STANDALONE:
        return "document non autonome";
    case XML_ERROR_ENTITY_DECLARED_IN_PE:
        return "entité déclarée dans une entité paramètre";
    case XML_ERROR_UNBOUND_PREFIX:
        return "préfixe d'espace de noms non déclaré";
    case XML_ERROR_UNDECLARING_PREFIX:
        return "préfixe d'espace de noms déclaré vide";
    case XML_ERROR_INCOMPLETE_PE:
        return "entité paramètre incomplète";
    case XML_ERROR_XML_DECL:
        return "déclaration XML mal formée";
    case XML_ERROR_TEXT_DECL:
        return "déclaration de texte mal formée";
    case XML_ERROR_PUBLICID:
        return "caractère interdit dans un identifiant public";
    case XML_ERROR_RESERVED_PREFIX_XML:
        return "le préfixe xml est réservé";
    case XML_ERROR_RESERVED_PREFIX_XMLNS:
        return "le préfixe xmlns est réservé";
    case XML_ERROR_RESERVED_NAMESPACE_URI:
        return "URI d'espace de noms réservée";
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4)
    case XML_ERROR_AMPLIFICATION_LIMIT_BREACH:
        return "expansion des entités au-delà de la limite d'amplification";
#endif
    default:
        return XML_ErrorString(code);
    }
}

// Where a message is, and what it names.
struct lieu {
    const char *document;
    unsigned long ligne;
    unsigned long colonne;
};

// An encoding that the handler refused, or that expat refused after it.
void codage_refuse(const lieu &l, const codage_document &d) {
    const char *n = d.nom;
    unsigned o = d.octet_refuse;
    auto c = static_cast<char>(d.ascii_refuse);
    switch (d.refus) {
    case refus_codage::inconnu:
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: codage « %s » inconnu, "
                "ni d'expat ni d'iconv\n",
                l.document, l.ligne, l.colonne, n);
        return;
    case refus_codage::ascii_ailleurs:
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: codage « %s » qu'expat ne peut pas "
                "lire : l'octet 0x%02X n'y est pas le caractère « %c »\n",
                l.document, l.ligne, l.colonne, n, o, c);
        return;
    case refus_codage::ascii_double:
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: codage « %s » qu'expat ne peut pas "
                "lire : l'octet 0x%02X y est aussi le caractère « %c »\n",
                l.document, l.ligne, l.colonne, n, o, c);
        return;
    case refus_codage::etats:
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: codage « %s » à états, qu'expat ne "
                "peut pas lire : une séquence qui commence par l'octet 0x%02X "
                "y change le sens des octets qui la suivent\n",
                l.document, l.ligne, l.colonne, n, o);
        return;
    case refus_codage::longueur_variable:
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: codage « %s » qu'expat ne peut pas "
                "lire : la longueur des séquences qui commencent par l'octet "
                "0x%02X n'y suit pas de ce premier octet\n",
                l.document, l.ligne, l.colonne, n, o);
        return;
    case refus_codage::trop_long:
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: codage « %s » qu'expat ne peut pas "
                "lire : des séquences qui commencent par l'octet 0x%02X y "
                "ont plus de quatre octets\n",
                l.document, l.ligne, l.colonne, n, o);
        return;
    case refus_codage::memoire:
        fprintf(stderr, "squelette_xml: %s:%lu:%lu: mémoire épuisée\n",
                l.document, l.ligne, l.colonne);
        return;
    case refus_codage::aucun:
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: codage « %s » qu'expat refuse\n",
                l.document, l.ligne, l.colonne, n);
        return;
    }
}

// A character that expat does not take where it stands.  True when the
// message was written.
bool caractere_refuse(const lieu &l, const vue &v) {
    uint32_t c = 0;
    lecture_sequence lu = lecture_sequence::aucun;
    size_t n = v.car(v.pos, c, &lu);
    const codage_document &d = v.d;
    if (n == 0 && v.pos < v.fin) {
        unsigned o = v.b[v.pos];
        switch (d.famille) {
        case famille_codage::utf8:
            fprintf(stderr,
                    "squelette_xml: %s:%lu:%lu: octets qui ne sont pas de "
                    "l'UTF-8, à partir de 0x%02X : un document dans un autre "
                    "codage le déclare, <?xml version=\"1.0\" "
                    "encoding=\"...\"?>\n",
                    l.document, l.ligne, l.colonne, o);
            return true;
        case famille_codage::ascii:
            fprintf(stderr,
                    "squelette_xml: %s:%lu:%lu: octet 0x%02X, qui n'est pas de "
                    "l'ASCII (codage déclaré « %s »)\n",
                    l.document, l.ligne, l.colonne, o, d.nom);
            return true;
        case famille_codage::utf16le:
        case famille_codage::utf16be:
            fprintf(stderr,
                    "squelette_xml: %s:%lu:%lu: demi-code d'indirection seul, "
                    "qui n'est pas de l'UTF-16\n",
                    l.document, l.ligne, l.colonne);
            return true;
        case famille_codage::carte:
            if (lu == lecture_sequence::plusieurs)
                fprintf(stderr,
                        "squelette_xml: %s:%lu:%lu: octets à partir de 0x%02X "
                        "qui sont plusieurs caractères en codage « %s », "
                        "qu'expat ne peut pas lire\n",
                        l.document, l.ligne, l.colonne, o, d.nom);
            else if (d.carte[o] == -1)
                fprintf(stderr,
                        "squelette_xml: %s:%lu:%lu: octet 0x%02X, qui n'est "
                        "pas un caractère en codage « %s »\n",
                        l.document, l.ligne, l.colonne, o, d.nom);
            else
                fprintf(stderr,
                        "squelette_xml: %s:%lu:%lu: octets à partir de 0x%02X "
                        "qui ne sont pas un caractère en codage « %s »\n",
                        l.document, l.ligne, l.colonne, o, d.nom);
            return true;
        case famille_codage::latin1:
            return false;
        }
    }
    if (n == 0)
        return false;
    if (c > 0xffff && d.famille == famille_codage::carte) {
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: caractère U+%04X, au-delà de "
                "U+FFFF, qu'expat ne lit qu'en UTF-8 et en UTF-16 déclarés "
                "sous ces noms\n",
                l.document, l.ligne, l.colonne, static_cast<unsigned>(c));
        return true;
    }
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: caractère de contrôle U+%04X, "
                "interdit en XML\n",
                l.document, l.ligne, l.colonne, static_cast<unsigned>(c));
        return true;
    }
    if (c == 0xfffe || c == 0xffff) {
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: caractère U+%04X, interdit en "
                "XML\n",
                l.document, l.ligne, l.colonne, static_cast<unsigned>(c));
        return true;
    }
    return false;
}

// '<' that opens no tag: expat stops on the character after it, an ASCII
// one (past ASCII, it may be a name character that XML 1.0 has allowed
// since its fifth edition, and expat not); or on a '<' in an attribute
// value.
bool inferieur(const lieu &l, const vue &v) {
    int ici = v.a(v.pos);
    if (v.avant(1) == '<' && ici != -1 && ici != '<') {
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: « < » qui n'ouvre pas de balise : "
                "dans le texte, il s'écrit &lt;\n",
                l.document, l.ligne, l.colonne);
        return true;
    }
    if (ici == '<' && dans_une_valeur(v, v.pos)) {
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: « < » dans une valeur d'attribut, "
                "où il s'écrit &lt;\n",
                l.document, l.ligne, l.colonne);
        return true;
    }
    return false;
}

// '&' that starts no reference: expat stops after the '&' and the name
// characters that follow it, on an ASCII character; or a character
// reference with something else than digits.
bool esperluette(const lieu &l, const vue &v) {
    size_t k = v.pos;
    while (k >= v.u && v.dans_un_nom_avant(k - v.u))
        k -= v.u;
    bool seule = v.a(v.pos) != -1 && k >= v.u && v.a(k - v.u) == '&';
    if (seule && dans_une_valeur(v, k - v.u)) {
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: « & » qui ne commence pas de "
                "référence (&nom; ou &#nombre;) dans une valeur d'attribut : "
                "le caractère s'y écrit &amp;\n",
                l.document, l.ligne, l.colonne);
        return true;
    }
    if (seule) {
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: « & » qui ne commence pas de "
                "référence (&nom; ou &#nombre;) : le caractère s'écrit "
                "&amp;\n",
                l.document, l.ligne, l.colonne);
        return true;
    }
    size_t x = v.avant(1) == 'x' ? 1 : 0;
    if (v.avant(1 + x) == '#' && v.avant(2 + x) == '&') {
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: référence de caractère mal formée, "
                "&#nombre; ou &#xhexadécimal;\n",
                l.document, l.ligne, l.colonne);
        return true;
    }
    return false;
}

// A value without quotes: expat stops on its first character.  Or right
// after the closing quote of a value, on what is neither a blank nor the
// end of the tag.
bool guillemets(const lieu &l, const vue &v) {
    int ici = v.a(v.pos);
    size_t egal = v.blancs_avant(v.pos);
    if (egal != v.fin && v.a(egal) == '=' && ici != '"' && ici != '\'') {
        size_t nom = v.blancs_avant(egal);
        if (nom != v.fin && v.nom_avant(nom) != v.fin) {
            fprintf(stderr,
                    "squelette_xml: %s:%lu:%lu: valeur d'attribut sans "
                    "guillemets : elle s'écrit entre \" ou '\n",
                    l.document, l.ligne, l.colonne);
            return true;
        }
    }
    int q = v.avant(1);
    if ((q != '"' && q != '\'') || blanc(ici) || ici == '>' || ici == '/')
        return false;
    size_t ouvrant = guillemet_ouvrant(v, v.pos - v.u);
    uint32_t c = 0;
    if (ouvrant == v.fin || !ouvre_une_valeur(v, ouvrant) ||
        v.car(v.pos, c) == 0)
        return false;
    texte t;
    montre(t, c);
    fprintf(stderr,
            "squelette_xml: %s:%lu:%lu: « %s » juste après une valeur "
            "d'attribut, où il faut un blanc, « > » ou « /> » (un guillemet "
            "manque ou est de trop)\n",
            l.document, l.ligne, l.colonne, t.c_str());
    return true;
}

// "--" in a comment: expat stops on the character after it.  "]]>" in
// text: on its '>'.
bool sequences_interdites(const lieu &l, const vue &v) {
    if (v.a(v.pos) == '>' && v.avant(1) == ']' && v.avant(2) == ']') {
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: « ]]> » dans le texte, où XML "
                "l'interdit : il s'écrit ]]&gt;\n",
                l.document, l.ligne, l.colonne);
        return true;
    }
    if (v.avant(1) != '-' || v.avant(2) != '-')
        return false;
    auto vaut = [&v](size_t i, const char *t) {
        for (size_t k = 0; t[k] != '\0'; ++k)
            if (v.a(i - k * v.u) != t[k])
                return false;
        return true;
    };
    for (size_t i = v.pos - 2 * v.u; i >= v.u * 3; i -= v.u) {
        if (vaut(i, ">--"))
            return false;
        if (vaut(i, "--!<")) {
            fprintf(stderr,
                    "squelette_xml: %s:%lu:%lu: « -- » dans un commentaire, où "
                    "XML l'interdit\n",
                    l.document, l.ligne, l.colonne);
            return true;
        }
    }
    return false;
}

// Otherwise the character that expat did not take.
bool inattendu(const lieu &l, const vue &v) {
    uint32_t c = 0;
    if (v.car(v.pos, c) == 0)
        return false;
    texte t;
    montre(t, c);
    fprintf(stderr,
            "squelette_xml: %s:%lu:%lu: caractère « %s » (U+%04X) inattendu "
            "ici\n",
            l.document, l.ligne, l.colonne, t.c_str(),
            static_cast<unsigned>(c));
    return true;
}

// An invalid token: what was found, and where, when the bytes tell.
bool jeton_invalide(const lieu &l, const vue &v) {
    return caractere_refuse(l, v) || inferieur(l, v) || esperluette(l, v) ||
           guillemets(l, v) || sequences_interdites(l, v) || inattendu(l, v);
}

// The name at the error after `prefixe` (an ASCII text that must be there,
// maybe empty), into t, and followed by `suite` (an ASCII character, or 0
// for any): whether it is there.
bool nom_ici(const vue &v, const char *prefixe, texte &t, int suite) {
    size_t i = v.pos;
    for (const char *p = prefixe; *p != '\0'; ++p, i += v.u)
        if (v.a(i) != *p)
            return false;
    size_t apres = v.nom(i, t);
    if (apres == i)
        return false;
    return suite == 0 || v.a(apres) == suite;
}

// The entity that the document does not declare, in the attribute values
// of the tag at the error: the one reference in them to an entity neither
// predefined nor declared, or false.
// Whether `nom` is an entity that the document may reference undeclared
// (a predefined one) or declares.
bool connue(const suivi_document &s, const texte &nom) {
    static const char *const predefinies[] = {"lt", "gt", "amp", "apos",
                                              "quot"};
    for (const char *p : predefinies)
        if (strcmp(p, nom.c_str()) == 0)
            return true;
    return s.entites.contient(nom.c_str(), strlen(nom.c_str()));
}

bool entite_d_attribut(const vue &v, const suivi_document &s, texte &t) {
    size_t i = v.pos;
    int guillemet = 0;
    size_t trouvees = 0;
    while (i < v.fin && (guillemet != 0 || v.a(i) != '>')) {
        int c = v.a(i);
        if (c == '"' || c == '\'')
            guillemet = guillemet == 0 ? c : guillemet == c ? 0 : guillemet;
        if (guillemet == 0 || c != '&' || v.a(i + v.u) == '#') {
            i += v.u;
            continue;
        }
        texte n;
        i = v.nom(i + v.u, n);
        if (connue(s, n) || v.a(i) != ';')
            continue;
        if (trouvees++ > 0 && strcmp(t.c_str(), n.c_str()) != 0)
            return false;
        t = n;
    }
    return trouvees > 0;
}

// A reference to an entity that is not declared.
bool entite_non_definie(const lieu &l, const vue &v, const suivi_document &s) {
    texte t;
    if (nom_ici(v, "&", t, ';')) {
        if (s.entites.contient(t.c_str(), strlen(t.c_str())))
            fprintf(stderr,
                    "squelette_xml: %s:%lu:%lu: entité non déclarée dans le "
                    "texte de l'entité « %s »\n",
                    l.document, l.ligne, l.colonne, t.c_str());
        else if (s.autonome && s.non_lu)
            fprintf(stderr,
                    "squelette_xml: %s:%lu:%lu: entité « %s » non déclarée "
                    "dans le document, qui se dit autonome "
                    "(standalone=\"yes\")\n",
                    l.document, l.ligne, l.colonne, t.c_str());
        else
            fprintf(stderr,
                    "squelette_xml: %s:%lu:%lu: entité « %s » non déclarée\n",
                    l.document, l.ligne, l.colonne, t.c_str());
        return true;
    }
    if (v.a(v.pos) == '<' && entite_d_attribut(v, s, t)) {
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: entité « %s » non déclarée, dans "
                "une valeur d'attribut\n",
                l.document, l.ligne, l.colonne, t.c_str());
        return true;
    }
    return false;
}

// A reference to an entity whose declaration was not read, on which the
// program stopped the reading.
void entite_non_lue(const lieu &l, const suivi_document &s) {
    const char *nom = s.refusee.vide() ? "" : s.refusee.dernier();
    if (s.dtd != nullptr)
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: entité « %s », que ni le document "
                "ni la DTD %s ne déclarent (avec -e, elle serait prise pour "
                "du texte)\n",
                l.document, l.ligne, l.colonne, nom, s.dtd->nom);
    else
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: entité « %s » non déclarée dans ce "
                "qui est lu de la DTD (ni la DTD externe ni les entités "
                "paramètres externes ne sont lues ; avec -e, elle serait prise "
                "pour du texte)\n",
                l.document, l.ligne, l.colonne, nom);
}

// A document that ends in a construct outside the elements (before the
// root or after it).
bool fin_hors_des_elements(const lieu &l, XML_Error code, const vue &v) {
    if (code != XML_ERROR_UNCLOSED_TOKEN || v.a(v.pos) != '<')
        return false;
    int c = v.a(v.pos + v.u);
    if (c == '!' && v.a(v.pos + 2 * v.u) == '-')
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: fin du document dans un "
                "commentaire\n",
                l.document, l.ligne, l.colonne);
    else if (c == '?')
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: fin du document dans une "
                "instruction de traitement\n",
                l.document, l.ligne, l.colonne);
    else if (c == '!' && v.a(v.pos + 2 * v.u) == 'D')
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: fin du document dans la "
                "déclaration de type de document\n",
                l.document, l.ligne, l.colonne);
    else
        return false;
    return true;
}

// A document that ends inside an element: the innermost one open, and what
// it ends in.
void fin_dans_un_element(const lieu &l, XML_Error code, const vue &v,
                         const suivi_document &s) {
    texte t;
    if (code == XML_ERROR_NO_ELEMENTS)
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: fin du document dans "
                "l'élément <%s> ouvert ligne %lu\n",
                l.document, l.ligne, l.colonne, s.ouverts.dernier(),
                s.ouverts.numero());
    else if (code == XML_ERROR_UNCLOSED_CDATA_SECTION)
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: fin du document dans une "
                "section CDATA, dans l'élément <%s> ouvert ligne %lu\n",
                l.document, l.ligne, l.colonne, s.ouverts.dernier(),
                s.ouverts.numero());
    else if (code == XML_ERROR_PARTIAL_CHAR)
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: fin du document au milieu "
                "d'un caractère, dans l'élément <%s> ouvert ligne %lu\n",
                l.document, l.ligne, l.colonne, s.ouverts.dernier(),
                s.ouverts.numero());
    else if (v.a(v.pos) == '<' && v.a(v.pos + v.u) == '!' &&
             v.a(v.pos + 2 * v.u) == '-')
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: fin du document dans un "
                "commentaire, dans l'élément <%s> ouvert ligne %lu\n",
                l.document, l.ligne, l.colonne, s.ouverts.dernier(),
                s.ouverts.numero());
    else if (v.a(v.pos) == '<' && v.a(v.pos + v.u) == '?')
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: fin du document dans une "
                "instruction de traitement, dans l'élément <%s> ouvert "
                "ligne %lu\n",
                l.document, l.ligne, l.colonne, s.ouverts.dernier(),
                s.ouverts.numero());
    else if (nom_ici(v, "<", t, 0))
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: fin du document dans la "
                "balise <%s, dans l'élément <%s> ouvert ligne %lu\n",
                l.document, l.ligne, l.colonne, t.c_str(), s.ouverts.dernier(),
                s.ouverts.numero());
    else
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: fin du document au milieu "
                "d'une construction, dans l'élément <%s> ouvert ligne "
                "%lu\n",
                l.document, l.ligne, l.colonne, s.ouverts.dernier(),
                s.ouverts.numero());
}

// What the bytes at the error tell of the error `code`; false when they do
// not tell more than expat.
bool analyse(const lieu &l, XML_Error code, const vue &v,
             const suivi_document &s) {
    texte t;
    switch (code) {
    case XML_ERROR_TAG_MISMATCH:
        if (s.ouverts.vide())
            return false;
        if (nom_ici(v, "", t, 0) && v.avant(1) == '/' && v.avant(2) == '<')
            fprintf(stderr,
                    "squelette_xml: %s:%lu:%lu: la balise fermante </%s> ne "
                    "ferme pas l'élément <%s> ouvert ligne %lu\n",
                    l.document, l.ligne, l.colonne, t.c_str(),
                    s.ouverts.dernier(), s.ouverts.numero());
        else
            fprintf(stderr,
                    "squelette_xml: %s:%lu:%lu: la balise fermante ne ferme "
                    "pas l'élément <%s> ouvert ligne %lu\n",
                    l.document, l.ligne, l.colonne, s.ouverts.dernier(),
                    s.ouverts.numero());
        return true;
    case XML_ERROR_NO_ELEMENTS:
    case XML_ERROR_UNCLOSED_TOKEN:
    case XML_ERROR_UNCLOSED_CDATA_SECTION:
    case XML_ERROR_PARTIAL_CHAR:
        if (s.ouverts.vide())
            return fin_hors_des_elements(l, code, v);
        fin_dans_un_element(l, code, v, s);
        return true;
    case XML_ERROR_INVALID_TOKEN:
        return jeton_invalide(l, v);
    case XML_ERROR_UNDEFINED_ENTITY:
        return entite_non_definie(l, v, s);
    case XML_ERROR_DUPLICATE_ATTRIBUTE:
        if (!nom_ici(v, "", t, 0))
            return false;
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: attribut « %s » en double\n",
                l.document, l.ligne, l.colonne, t.c_str());
        return true;
    case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
        if (s.racine.vide())
            return false;
        if (nom_ici(v, "<", t, 0))
            fprintf(stderr,
                    "squelette_xml: %s:%lu:%lu: élément <%s> après la fin de "
                    "l'élément racine <%s>\n",
                    l.document, l.ligne, l.colonne, t.c_str(),
                    s.racine.dernier());
        else
            fprintf(stderr,
                    "squelette_xml: %s:%lu:%lu: texte après la fin de "
                    "l'élément racine <%s>\n",
                    l.document, l.ligne, l.colonne, s.racine.dernier());
        return true;
    case XML_ERROR_EXTERNAL_ENTITY_HANDLING:
        if (!nom_ici(v, "&", t, ';'))
            return false;
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: entité externe « %s » refusée : "
                "seul le document est lu\n",
                l.document, l.ligne, l.colonne, t.c_str());
        return true;
    case XML_ERROR_ENTITY_DECLARED_IN_PE:
        if (!nom_ici(v, "&", t, ';'))
            return false;
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: entité « %s » déclarée dans une "
                "entité paramètre, ce qu'un document autonome "
                "(standalone=\"yes\") n'admet pas\n",
                l.document, l.ligne, l.colonne, t.c_str());
        return true;
    case XML_ERROR_RECURSIVE_ENTITY_REF:
        if (!nom_ici(v, "&", t, ';'))
            return false;
        fprintf(stderr,
                "squelette_xml: %s:%lu:%lu: référence récursive à l'entité "
                "« %s »\n",
                l.document, l.ligne, l.colonne, t.c_str());
        return true;
    case XML_ERROR_UNKNOWN_ENCODING:
        codage_refuse(l, s.codage);
        return true;
    default:
        return false;
    }
}

} // namespace

void signale_erreur(XML_Parser p, const char *nom, const suivi_document &s) {
    XML_Error code = XML_GetErrorCode(p);
    lieu l{nom, XML_GetCurrentLineNumber(p), XML_GetCurrentColumnNumber(p) + 1};
    vue v(p, s.codage);
    if (!analyse(l, code, v, s))
        fprintf(stderr, "squelette_xml: %s:%lu:%lu: %s\n", l.document, l.ligne,
                l.colonne, message_expat(code));
}

void signale_entite_non_lue(const char *nom, unsigned long ligne,
                            unsigned long colonne, const suivi_document &s) {
    entite_non_lue(lieu{nom, ligne, colonne}, s);
}
