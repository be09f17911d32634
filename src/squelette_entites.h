// SPDX-License-Identifier: MIT
// The DTDs that squelette_xml knows without reading them (XHTML, MathML 2,
// DocBook XML 4): a document type declaration that names one by its public
// or system identifier lets a reference to one of the entities it declares
// for text be taken as text, as a parser that read the DTD would take it.
#ifndef SQUELETTE_ENTITES_H
#define SQUELETTE_ENTITES_H

#include <cstddef>
#include <cstdint>

struct dtd_connue {
    const char *nom; // as messages name it
    const char *public_;
    const char *const *systemes;
    size_t nombre_systemes;
    // The names of its entities for text, sorted by bytes, one after the
    // other, each ended by a NUL, and where each starts.
    const char *noms;
    const uint16_t *debuts;
    size_t nombre_entites;
};

// The table, generated (src/squelette_dtd_connues.cpp).
extern const dtd_connue dtd_connues[];
extern const size_t nombre_dtd_connues;

// The known DTD that a document type declaration names, or null: by its
// public identifier, else by its system identifier (either may be null).
const dtd_connue *dtd_nommee(const char *public_, const char *systeme);

// Whether `d` declares the entity `nom` for text.
bool entite_texte(const dtd_connue &d, const char *nom);

#endif
