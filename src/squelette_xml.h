// SPDX-License-Identifier: MIT
// What the source files of squelette_xml share: bytes that grow, the
// buffered output (to standard output, or to a piece's memory), the
// reading of one piece of a document by its own expat parser, and the
// sequential and parallel readings of a whole document.
#ifndef SQUELETTE_XML_H
#define SQUELETTE_XML_H

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

// Bytes that grow with realloc: a failed allocation is told, not thrown
// (the handlers run inside expat, which is C).
class octets {
  public:
    octets() = default;
    octets(const octets &) = delete;
    octets &operator=(const octets &) = delete;
    ~octets() { free(donnees_); }

    void vide() { taille_ = 0; }
    bool ajoute(const char *o, size_t n) {
        if (n > capacite_ - taille_) {
            size_t voulue =
                capacite_ * 2 > taille_ + n ? capacite_ * 2 : taille_ + n;
            void *nouvelles = realloc(donnees_, voulue);
            if (nouvelles == nullptr)
                return false;
            donnees_ = static_cast<char *>(nouvelles);
            capacite_ = voulue;
        }
        if (n > 0)
            memcpy(donnees_ + taille_, o, n);
        taille_ += n;
        return true;
    }
    // Keeps the first `n` bytes (n <= taille()).
    void tronque(size_t n) { taille_ = n; }
    [[nodiscard]] const char *donnees() const { return donnees_; }
    [[nodiscard]] size_t taille() const { return taille_; }

  private:
    char *donnees_ = nullptr;
    size_t taille_ = 0;
    size_t capacite_ = 0;
};

// The skeleton's output, buffered here and written with write(2) to a file
// descriptor, or appended to bytes in memory (a piece of the parallel
// reading).  A write that fails ends the writing with the error kept (on
// standard output, SIGPIPE, left at its default, kills the program before
// that on a pipe whose reader has gone).
//
// saute(n) drops the next n bytes that would reach the descriptor: the
// sequential reading that takes over from a parallel one writes only what
// the parallel one has not (see lecture_parallele.cpp).  The bytes are
// dropped where they would be written, after the buffer, so that the
// writes that reach the descriptor fall where they would without it.
class sortie_tamponnee {
  public:
    explicit sortie_tamponnee(int fd) : fd_(fd) {}
    explicit sortie_tamponnee(octets &memoire) : memoire_(&memoire) {}

    void ajoute(const char *o, size_t n) {
        if (n > sizeof tampon_ - rempli_) {
            vide();
            if (n > sizeof tampon_) {
                ecrit_tout(o, n);
                return;
            }
        }
        memcpy(tampon_ + rempli_, o, n);
        rempli_ += n;
    }

    void ajoute(char c) {
        if (rempli_ == sizeof tampon_)
            vide();
        tampon_[rempli_++] = c;
    }

    // Appends the null-terminated `c` and returns its length: a short one
    // (most names) copied byte by byte as its end is looked for.
    size_t ajoute_chaine(const char *c) {
        constexpr size_t court = 64;
        if (sizeof tampon_ - rempli_ >= court) {
            char *o = tampon_ + rempli_;
            for (size_t i = 0; i < court; ++i) {
                if (c[i] == '\0') {
                    rempli_ += i;
                    return i;
                }
                o[i] = c[i];
            }
        }
        size_t n = strlen(c);
        ajoute(c, n);
        return n;
    }

    // Appends the first `n` bytes (n <= 16) of the 16 at `o`: one copy of
    // 16 bytes where the buffer has room for them.
    void ajoute_16(const char *o, size_t n) {
        if (sizeof tampon_ - rempli_ < 16) {
            ajoute(o, n);
            return;
        }
        memcpy(tampon_ + rempli_, o, 16);
        rempli_ += n;
    }

    // Writes what is buffered; false (errno set) when the write failed.
    bool vide() {
        bool ok = ecrit_tout(tampon_, rempli_);
        rempli_ = 0;
        return ok;
    }

    [[nodiscard]] bool en_erreur() const { return erreur_ != 0; }
    [[nodiscard]] int erreur() const { return erreur_; }

    // Bytes written to the descriptor (or memory) so far.
    [[nodiscard]] size_t ecrits() const { return ecrits_; }

    // Forgets an error and what is buffered, and drops the next `n` bytes.
    void reprend_en_sautant(size_t n) {
        erreur_ = 0;
        rempli_ = 0;
        a_sauter_ = n;
    }

  private:
    bool ecrit_tout(const char *o, size_t n) {
        if (a_sauter_ > 0) {
            size_t s = n < a_sauter_ ? n : a_sauter_;
            a_sauter_ -= s;
            o += s;
            n -= s;
        }
        if (memoire_ != nullptr) {
            if (erreur_ == 0 && !memoire_->ajoute(o, n))
                erreur_ = ENOMEM;
            if (erreur_ == 0)
                ecrits_ += n;
            return erreur_ == 0;
        }
        while (n > 0 && erreur_ == 0) {
            ssize_t k = write(fd_, o, n);
            if (k < 0) {
                if (errno == EINTR)
                    continue;
                erreur_ = errno;
                break;
            }
            o += k;
            n -= static_cast<size_t>(k);
            ecrits_ += static_cast<size_t>(k);
        }
        return erreur_ == 0;
    }

    int fd_ = -1;
    octets *memoire_ = nullptr;
    int erreur_ = 0;
    size_t rempli_ = 0;
    size_t ecrits_ = 0;
    size_t a_sauter_ = 0;
    char tampon_[size_t{1} << 16];
};

// How the skeleton is written.
struct options_squelette {
    bool espaces_de_noms = false; // -n: names as {uri}local
    bool entites_texte = false;   // -e: entities whose declaration was not
                                  // read taken as text
    bool compact = false;         // -c: no indentation
};

// One piece of a document for the parallel reading: its bytes [debut, fin)
// of the document, and what its parser is fed around them.
struct tranche_xml {
    off_t debut = 0, fin = 0;
    bool derniere = false;     // it holds the rest of the document
    off_t taille_prologue = 0; // the document's bytes before its root
    // The start tags of the elements open at `debut`, outermost first, as
    // the document has them, and the end tags of those open at `fin`,
    // innermost first: neither is written to the skeleton.
    octets ouvrantes, fermantes;
    size_t profondeur_debut = 0, profondeur_fin = 0;
    // Whether the last tag before `debut` (before `fin`) opened an element.
    bool ouvrante_debut = false, ouvrante_fin = false;
};

// expat's parser (its XML_Parser), and the map of an encoding that iconv
// gives (squelette_codages.h).
struct XML_ParserStruct;
struct codage_document;

// Reads the piece `t` of the document `fd` (with pread, in blocks of
// `bloc` bytes) with a parser of its own, and appends its skeleton to
// `squelette`; the first piece sets `fermeture_racine`, the root's closing
// tag and newline.  True when expat read it all without error and the
// parser ended where the piece says: at the depth and after the kind of
// tag of `fin`.  Writes no message.  `analyseur` is that parser, made at a
// worker's first piece (from nullptr) and reset for its next ones, so that
// expat's buffers are allocated once; libere_analyseur frees it.  `codage`
// is the worker's too: the map of an encoding read through iconv, made at
// its first piece and taken again by the next ones, which declare the same
// encoding.
bool lit_tranche(XML_ParserStruct *&analyseur, codage_document &codage, int fd,
                 const tranche_xml &t, const options_squelette &o, size_t bloc,
                 octets &squelette, octets &fermeture_racine);
void libere_analyseur(XML_ParserStruct *analyseur);

// The sequential reading: the document's skeleton from `fd` to `sortie`,
// read `bloc` bytes at a time; `nom` names the document in messages.
// Returns 0 when the whole skeleton was written, 1 after writing a message
// on standard error.
int ecrit_squelette(int fd, const char *nom, const options_squelette &o,
                    size_t bloc, sortie_tamponnee &sortie);

// Bytes per piece of the parallel reading by default, at the least.
inline constexpr size_t tranche_par_defaut = size_t{1} << 18;

// The parallel reading (lecture_parallele.cpp) of the regular file `fd` of
// `taille` bytes with `fils` parsers at once, in pieces of about `tranche`
// bytes; with `tranche` 0, of tranche_par_defaut, or of 32 times the
// document's prologue where that is more, since every piece reads the
// prologue again.  True when the whole skeleton went to `sortie` (the root's
// closing tag included, not yet flushed); false when the document must be
// read sequentially from its start: `sortie` is then ready for it, set to
// drop the bytes already written (a prefix of what the sequential reading
// writes).
bool lecture_parallele(int fd, off_t taille, const options_squelette &o,
                       unsigned fils, size_t tranche, size_t bloc,
                       sortie_tamponnee &sortie);

#endif
