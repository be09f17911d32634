// SPDX-License-Identifier: MIT
// The cut scan of the parallel reading: a pass over an XML document, far
// cheaper than parsing it, that finds places where it can be cut (just
// before a start tag, in the root's content, outside comments, CDATA
// sections, processing instructions and attribute values) and the start
// tags of the elements open there.
//
// It judges nothing: it only looks for `<`, `>`, quotes, `-`, `]`, `?`,
// `/` and `!`.  On a document that is not well-formed, or that it reads
// otherwise than an XML parser would, it may cut where no parser would; the
// pieces' parsers then fail (each starts where the scan says the previous
// one ended, and checks it), and the document is read again sequentially.
// What it cannot read past (a construct it does not expect, a stack of
// open tags too large), it stops cutting at: the rest is one piece.
#ifndef DECOUPE_XML_H
#define DECOUPE_XML_H

#include "squelette_xml.h"

#include <cstddef>
#include <sys/types.h>

// Where the document may be cut, and what is open there.
struct coupure {
    off_t position = 0;    // the '<' of the start tag the cut falls before
    size_t profondeur = 0; // the elements open there
    bool ouvrante = false; // whether the last tag before it opened one
    octets ouvrantes;      // their start tags, outermost first
    octets fermantes;      // their end tags, innermost first
};

class decoupeur {
  public:
    // The document `fd` of `taille` bytes, read with pread; no cut where
    // the open elements' start tags take more than `limite_pile` bytes.
    decoupeur(int fd, off_t taille, size_t limite_pile);
    ~decoupeur();
    decoupeur(const decoupeur &) = delete;
    decoupeur &operator=(const decoupeur &) = delete;

    // Reads the document up to the end of its root's start tag.  False when
    // it must be read sequentially: an encoding other than UTF-8 or an
    // ASCII-compatible single-byte one, entities or parameter entities
    // declared in the internal subset, a prologue of more than
    // `limite_prologue` bytes, or a document that does not look like XML.
    bool lit_prologue(size_t limite_prologue);
    // The document's bytes before its root's start tag.
    [[nodiscard]] off_t taille_prologue() const { return prologue_; }

    // The first place where the document may be cut at or after `cible`:
    // true with `c` filled; false when there is none (the rest of the
    // document is one piece).
    bool coupure_suivante(off_t cible, coupure &c);

  private:
    enum etat_scan {
        texte,                 // between tags (or before the root)
        commentaire,           // after "<!--"
        cdata,                 // after "<![CDATA["
        instruction,           // after "<?"
        doctype,               // in "<!DOCTYPE", outside quotes and subset
        doctype_litteral,      // in a quoted literal of the DOCTYPE
        sous_ensemble,         // in the internal subset, between markup
        declaration,           // in a markup declaration, outside quotes
        declaration_litterale, // in a quoted literal of a declaration
        arret,                 // no more cuts
    };

    // An open element: its start tag in the document, and where its bytes
    // were copied once they left the buffer (or none yet).
    struct entree {
        off_t debut;
        size_t longueur;
        size_t copie;
    };
    static constexpr size_t pas_copiee = ~size_t{0};

    // Reads on, keeping the bytes from `garde` (a construct not yet
    // complete) at the buffer's start: false at the document's end.
    bool remplit(const char *garde);
    [[nodiscard]] off_t position(const char *p) const {
        return base_ + (p - tampon_);
    }
    [[nodiscard]] entree *entrees() const { return pile_; }
    [[nodiscard]] const char *octets_de(const entree &e) const {
        return e.copie != pas_copiee ? arene_.donnees() + e.copie
                                     : tampon_ + (e.debut - base_);
    }
    // [debut, fin]: <...>; false when the scan stops there
    bool empile(const char *debut, const char *fin);
    bool agrandit_pile();
    void depile();
    bool remplit_coupure(coupure &c) const;
    // Runs the scan until a cut at or after `cible` (true), the root's
    // start tag read when `jusqu_a_la_racine` (true), or the end (false).
    bool avance(off_t cible, bool jusqu_a_la_racine);
    // The '<' at p_: a start tag, an end tag, a comment, ...; false when
    // the buffer must be refilled first (keeping p_ on); `coupe` when a cut
    // falls there, or the root's start tag was read and the scan stops
    // after it.
    bool balise(off_t cible, bool jusqu_a_la_racine, bool &coupe);
    bool balise_fermante();
    // A construct that the zero byte at `zero` cuts short, from p_: false,
    // to read on, at the buffer's end; the scan stops at a zero byte of the
    // document, or when the construct would be too long to keep.
    bool incomplete(const char *zero);
    bool balise_ouvrante(off_t cible, bool jusqu_a_la_racine, bool &coupe);
    bool balise_bang(); // "<!"
    // In the internal subset, the '<' at p_.
    bool balise_du_sous_ensemble();
    // The scan in each state, up to a change of state or the buffer's end.
    // In text: 1 on a cut (or the root read), 0 at the document's end, -1
    // to go on.
    int dans_le_texte(off_t cible, bool jusqu_a_la_racine);
    // In the root's content: p_ moved over text, start and end tags up to
    // the '<' of anything else, of a start tag that a cut may fall before,
    // of a tag that the buffer cuts short or of the root's end tag, or up
    // to a zero byte, all of which dans_le_texte takes on.
    void dans_le_contenu(off_t cible);
    void jusqu_a_la_fin(); // of a comment or a CDATA section
    void jusqu_a_la_fin_de_l_instruction();
    void dans_une_declaration(); // the DOCTYPE or a markup declaration
    void dans_un_litteral();
    bool dans_le_sous_ensemble(); // false at the document's end

    int fd_;
    off_t taille_;
    size_t limite_pile_;
    char *tampon_ = nullptr;
    size_t capacite_ = 0;
    const char *p_ = nullptr, *fin_ = nullptr;
    off_t base_ = 0, lu_ = 0;

    etat_scan etat_ = texte;
    etat_scan retour_ = texte; // where a comment or PI returns
    char guillemet_ = 0;
    int repetes_ = 0;          // '-' or ']' seen in a row, or '?' just seen
    bool dans_racine_ = false; // the root's start tag has been read
    bool ouvrante_ = false;    // the last tag opened an element
    bool doctype_vu_ = false;
    off_t prologue_ = 0;
    off_t limite_prologue_ = 0;

    entree *pile_ = nullptr; // the open elements, outermost first
    size_t capacite_pile_ = 0;
    octets arene_; // their bytes once copied, one after the other
    size_t profondeur_ = 0;
    size_t non_copiees_ = 0; // the entries from there on are in the buffer
    size_t octets_pile_ = 0; // the open elements' start tags' bytes
};

#endif
