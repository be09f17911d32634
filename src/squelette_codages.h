// SPDX-License-Identifier: MIT
// squelette_xml's encodings: what the document's encoding is, as expat
// reads it, and the encodings expat does not know itself, taken from the C
// library's iconv through expat's unknown-encoding handler.
#ifndef SQUELETTE_CODAGES_H
#define SQUELETTE_CODAGES_H

#include <expat.h>

#include <cstddef>
#include <cstdint>

// How the bytes of the document stand for characters, as far as the
// messages need to know: expat's own encodings, or a map from iconv.
enum class famille_codage : unsigned char {
    utf8,
    latin1,
    ascii,
    utf16le,
    utf16be,
    carte, // built from iconv by the unknown-encoding handler
};

// Why a declared encoding is refused; the message gives the byte or
// character named in codage_document.
enum class refus_codage : unsigned char {
    aucun,
    inconnu,           // iconv does not know the name
    ascii_ailleurs,    // an ASCII character of XML not on its own byte
    ascii_double,      // another byte stands for such a character too
    etats,             // a sequence changes the meaning of what follows
    longueur_variable, // a first byte starts sequences of several lengths
    trop_long,         // sequences of more than four bytes
    memoire,           // memory ran out while the map was made
};

// What expat is told of the document's encoding, and what the messages read
// its bytes with.  The handler fills it when the document declares an
// encoding that expat does not know: the map of the 256 first bytes, the
// characters of every two-byte sequence, and iconv itself, kept open for
// longer sequences.  One parser at a time uses it: iconv's state is its.
struct codage_document {
    famille_codage famille = famille_codage::utf8;
    char nom[64] = "UTF-8"; // the declared name, as given (cut if longer)
    refus_codage refus = refus_codage::aucun;
    unsigned octet_refuse = 0; // the byte, or first byte, at fault
    unsigned ascii_refuse = 0; // the ASCII character at fault
    // The map given to expat: a character, -1 for a byte that is none,
    // -2 to -4 for the first byte of a sequence of that many bytes.
    int carte[256] = {};
    // For each first byte of two-byte sequences, the character of each
    // second byte as iconv gave it: -1 none, -2 several characters.
    int32_t *paires[256] = {};
    void *iconv = nullptr; // iconv_t, for sequences of three or four bytes

    codage_document() = default;
    codage_document(const codage_document &) = delete;
    codage_document &operator=(const codage_document &) = delete;
    ~codage_document() { oublie_carte(); }
    void oublie_carte();
};

// Installs the unknown-encoding handler on `p`, filling `c`.
void installe_codages(XML_Parser p, codage_document &c);

// Notes what the document's first bytes tell expat of its encoding: UTF-16
// by its byte-order mark or by the bytes of its first '<'.
void note_debut(codage_document &c, const char *octets, size_t n);

// Notes the encoding that the XML declaration names.
void note_declaration(codage_document &c, const char *nom);

// What iconv makes of one sequence of the document's bytes.
enum class lecture_sequence : unsigned char {
    caractere, // one character
    aucun,     // not a character of the encoding (or cut short)
    plusieurs, // several characters
};

// The character that starts at `o` (`n` bytes there) in the document's
// encoding: its length in bytes (0 when the bytes are none), the code
// point in `c`; `lu` tells, for the bytes that are not one character, what
// iconv made of them.
size_t caractere(const codage_document &d, const unsigned char *o, size_t n,
                 uint32_t &c, lecture_sequence *lu = nullptr);

// The width of the encoding's unit (2 for UTF-16, else 1).
size_t unite(const codage_document &d);

// The ASCII character whose unit is at `o` (`n` bytes there), or -1: in
// the encodings that expat reads through a map, a byte below 0x80 that the
// map gives as itself.
int ascii_en(const codage_document &d, const unsigned char *o, size_t n);

#endif
