// SPDX-License-Identifier: MIT
// squelette_xml's messages for a document it cannot read: what the reading
// keeps for them (the open elements' names and lines, the entities
// declared, the document's encoding), and the analysis that names the
// fault from expat's error and the bytes around the place expat gives.
#ifndef SQUELETTE_MESSAGES_H
#define SQUELETTE_MESSAGES_H

#include "squelette_codages.h"
#include "squelette_entites.h"

#include <expat.h>

#include <cstddef>
#include <cstring>

// Names with a number each, one after the other in one block that grows
// with realloc; the last is taken off first.  A failed allocation is told,
// not thrown.  The start handler pushes every element: the common case,
// room enough, is inline.
class pile_noms {
  public:
    pile_noms() = default;
    pile_noms(const pile_noms &) = delete;
    pile_noms &operator=(const pile_noms &) = delete;
    ~pile_noms();

    bool empile(const char *nom, size_t taille, unsigned long numero) {
        if (taille >= capacite_noms_ - taille_ || nombre_ == capacite_entrees_)
            return empile_en_grandissant(nom, taille, numero);
        entrees_[nombre_++] = {taille_, numero};
        char *o = noms_ + taille_;
        if (taille <= 8)
            for (size_t i = 0; i < taille; ++i)
                o[i] = nom[i];
        else
            memcpy(o, nom, taille);
        o[taille] = '\0';
        taille_ += taille + 1;
        return true;
    }
    void depile() { taille_ = entrees_[--nombre_].debut; }
    [[nodiscard]] bool vide() const { return nombre_ == 0; }
    // The last name (null-terminated) and its number.
    [[nodiscard]] const char *dernier() const {
        return noms_ + entrees_[nombre_ - 1].debut;
    }
    [[nodiscard]] unsigned long numero() const {
        return entrees_[nombre_ - 1].numero;
    }
    // Whether `nom` is one of the names.
    [[nodiscard]] bool contient(const char *nom, size_t taille) const;

  private:
    struct entree {
        size_t debut;
        unsigned long numero;
    };
    bool empile_en_grandissant(const char *nom, size_t taille,
                               unsigned long numero);
    char *noms_ = nullptr;
    size_t taille_ = 0;
    size_t capacite_noms_ = 0;
    entree *entrees_ = nullptr;
    size_t nombre_ = 0;
    size_t capacite_entrees_ = 0;
};

// What the reading of one document keeps for its messages.
struct suivi_document {
    codage_document codage;
    pile_noms ouverts; // the open elements, as written, with their lines
    pile_noms racine;  // the root element, once it has started
    pile_noms entites; // the general entities the document declares
    pile_noms refusee; // the entity whose declaration was not read
    const dtd_connue *dtd = nullptr; // the known DTD the DOCTYPE names
    bool non_lu = false;             // part of the DTD was not read
    bool autonome = false;           // standalone="yes"
};

// Writes on standard error the one-line message of a reading that expat
// stopped with its error, for the document named `nom`.
void signale_erreur(XML_Parser p, const char *nom, const suivi_document &s);

// The same for a reading that the program stopped on an entity whose
// declaration was not read, at that line and column (from 1).
void signale_entite_non_lue(const char *nom, unsigned long ligne,
                            unsigned long colonne, const suivi_document &s);

#endif
