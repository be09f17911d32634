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
    const uint8_t *groupes; // of groupes_entites: its names for text
    size_t nombre_groupes;
};

// A group of names of noms_entites: the names that the same DTDs declare,
// sorted by bytes.
struct groupe_entites {
    uint16_t premier; // in debuts_entites
    uint16_t nombre;
};

// The table, generated (src/squelette_dtd_connues.cpp): every name once,
// each ended by a NUL, where each starts, and the groups.
extern const char noms_entites[];
extern const uint16_t debuts_entites[];
extern const groupe_entites groupes_entites[];
extern const dtd_connue dtd_connues[];
extern const size_t nombre_dtd_connues;

// The known DTD that a document type declaration names, or null: by its
// public identifier, else by its system identifier (either may be null).
const dtd_connue *dtd_nommee(const char *public_, const char *systeme);

// Whether `d` declares the entity `nom` for text.
bool entite_texte(const dtd_connue &d, const char *nom);

#endif
