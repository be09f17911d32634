// SPDX-License-Identifier: MIT
// Looking up the DTDs that squelette_xml knows and their entities for
// text; the table itself is generated (squelette_dtd_connues.cpp).  Called
// once for the document type declaration, then for each reference to an
// entity whose declaration was not read: nothing here runs otherwise.
#include "squelette_entites.h"

#include <cstring>

const dtd_connue *dtd_nommee(const char *public_, const char *systeme) {
    if (public_ != nullptr)
        for (size_t i = 0; i < nombre_dtd_connues; ++i)
            if (strcmp(dtd_connues[i].public_, public_) == 0)
                return &dtd_connues[i];
    if (systeme != nullptr)
        for (size_t i = 0; i < nombre_dtd_connues; ++i)
            for (size_t k = 0; k < dtd_connues[i].nombre_systemes; ++k)
                if (strcmp(dtd_connues[i].systemes[k], systeme) == 0)
                    return &dtd_connues[i];
    return nullptr;
}

bool entite_texte(const dtd_connue &d, const char *nom) {
    for (size_t g = 0; g < d.nombre_groupes; ++g) {
        const groupe_entites &groupe = groupes_entites[d.groupes[g]];
        size_t bas = groupe.premier;
        size_t haut = bas + groupe.nombre;
        while (bas < haut) {
            size_t milieu = bas + (haut - bas) / 2;
            int c = strcmp(noms_entites + debuts_entites[milieu], nom);
            if (c == 0)
                return true;
            if (c < 0)
                bas = milieu + 1;
            else
                haut = milieu;
        }
    }
    return false;
}
