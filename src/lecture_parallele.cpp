// SPDX-License-Identifier: MIT
// The parallel reading of squelette_xml: one document read by several expat
// parsers at once, one piece each, and their skeletons written in order.
//
// The calling thread runs the cut scan (decoupe_xml.h) and describes the
// pieces, each of about `tranche` bytes, in a ring of places; worker
// threads take them in order and read each with a parser of its own
// (lit_tranche), into the place's memory; whichever worker finds the next
// piece to write read writes it, and the pieces after it that are read too.
// At most as many pieces as there are places are described and not yet
// written, so memory stays flat whatever the document's size: the places'
// skeletons, and each worker's parser.
//
// Exact to the byte.  A piece's parser is fed the document's prologue and
// the start tags of the elements open where the piece begins (copied from
// the document, so that namespaces and default attributes are those of the
// document), then the piece, and must end it at the depth and after the
// kind of tag (opening or not) that the scan found where the next piece
// begins; then the end tags of the elements open there.  The first piece
// that fails (expat finds an error, the parser ends elsewhere than the scan
// said, a read or an allocation fails) stops the reading once the pieces
// before it are written; a write error stops it at once.  The document is then
// read again sequentially, from its start, which writes the messages, the line
// and the column of a sequential reading, and its output is made to skip the W
// bytes already written.
//
// Those W bytes are the skeletons of pieces 0 to k-1, every one of which
// was read whole, its parser ending where the next one began.  By
// induction over the pieces, the sequential reading has, at the start of
// each of them, the state that its parser was given: the same prologue
// (entity declarations and encoding; the scan leaves to the sequential
// reading a document whose internal subset declares entities), the same
// open elements with the same start tags (the previous piece's parser
// checked each end tag against them, and ended at the depth that the scan
// found, whose end tags it then accepted), so the same namespace bindings,
// the same depth and the same kind of last tag.  Well-formedness within a
// piece depends on nothing else, and the skeleton's writer on nothing but
// the depth, the kind of the last tag and the names: the sequential
// reading finds no error before the end of piece k-1 and writes there, tag
// for tag, the W bytes written.  They are a prefix of its output, which it
// then writes from byte W on, up to its own end, error or not.
#include "decoupe_xml.h"
#include "squelette_codages.h"
#include "squelette_xml.h"

#include <cstdio>
#include <new>
#include <pthread.h>

namespace {

// By default, a piece is this many times as large as the prologue at least.
constexpr size_t fois_prologue = 32;

enum etat_place { libre, decrite, lue, ratee };

struct place {
    tranche_xml tranche;
    octets squelette;
    etat_place etat = libre;
};

struct lecture {
    int fd = -1;
    const options_squelette *options = nullptr;
    size_t bloc = 0;
    sortie_tamponnee *sortie = nullptr;
    place *places = nullptr;
    size_t nb_places = 0;
    octets fermeture_racine;

    pthread_mutex_t verrou = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t change = PTHREAD_COND_INITIALIZER;
    size_t decrites = 0, prises = 0, ecrites = 0;
    // The first piece that failed: those before it are still read and
    // written, none after it.
    size_t premiere_ratee = ~size_t{0};
    bool fin_decoupe = false;
    bool echec = false; // a write or an allocation failed: all stops
    bool ecriture_en_cours = false;

    [[nodiscard]] bool arretee() const {
        return echec || premiere_ratee != ~size_t{0};
    }
};

void arrete(lecture &l) {
    l.echec = true;
    pthread_cond_broadcast(&l.change);
}

// Writes, in order, the pieces read since the last one written; called
// with the lock held, released while writing.  One thread writes at a
// time.
void ecrit_en_ordre(lecture &l) {
    while (!l.ecriture_en_cours && !l.echec && l.ecrites < l.decrites &&
           l.ecrites < l.premiere_ratee) {
        place &p = l.places[l.ecrites % l.nb_places];
        if (p.etat != lue)
            return;
        l.ecriture_en_cours = true;
        pthread_mutex_unlock(&l.verrou);
        l.sortie->ajoute(p.squelette.donnees(), p.squelette.taille());
        bool ok = !l.sortie->en_erreur();
        p.squelette.vide();
        pthread_mutex_lock(&l.verrou);
        l.ecriture_en_cours = false;
        if (!ok) {
            arrete(l);
            return;
        }
        p.etat = libre;
        ++l.ecrites;
        pthread_cond_broadcast(&l.change);
    }
}

void *lecteur(void *donnees) {
    lecture &l = *static_cast<lecture *>(donnees);
    XML_ParserStruct *analyseur = nullptr;
    // the map of an encoding from iconv: made for the worker's first piece
    // (iconv and 256 conversions), read by expat alone for the others
    codage_document codage;
    pthread_mutex_lock(&l.verrou);
    for (;;) {
        while (!l.echec && l.prises == l.decrites && !l.fin_decoupe)
            pthread_cond_wait(&l.change, &l.verrou);
        if (l.echec || l.prises == l.decrites || l.prises >= l.premiere_ratee)
            break;
        size_t j = l.prises++;
        place &p = l.places[j % l.nb_places];
        pthread_mutex_unlock(&l.verrou);
        bool ok = lit_tranche(analyseur, codage, l.fd, p.tranche, *l.options,
                              l.bloc, p.squelette, l.fermeture_racine);
        pthread_mutex_lock(&l.verrou);
        p.etat = ok ? lue : ratee;
        if (!ok && j < l.premiere_ratee) {
            l.premiere_ratee = j;
            pthread_cond_broadcast(&l.change);
        }
        ecrit_en_ordre(l);
    }
    pthread_mutex_unlock(&l.verrou);
    libere_analyseur(analyseur);
    return nullptr;
}

bool copie(octets &vers, const octets &de) {
    vers.vide();
    return vers.ajoute(de.donnees(), de.taille());
}

// Describes the pieces, from the cut `debut` on, as the workers make room.
void decoupe(lecture &l, decoupeur &d, coupure *debut, coupure *suite,
             off_t taille, size_t tranche) {
    bool encore = true;
    while (encore) {
        off_t cible = debut->position + static_cast<off_t>(tranche);
        encore = d.coupure_suivante(cible, *suite);
        pthread_mutex_lock(&l.verrou);
        while (!l.arretee() && l.decrites - l.ecrites >= l.nb_places)
            pthread_cond_wait(&l.change, &l.verrou);
        bool arret = l.arretee();
        pthread_mutex_unlock(&l.verrou);
        if (arret)
            return;
        tranche_xml &t = l.places[l.decrites % l.nb_places].tranche;
        t.debut = debut->position;
        t.fin = encore ? suite->position : taille;
        t.derniere = !encore;
        t.taille_prologue = d.taille_prologue();
        t.profondeur_debut = debut->profondeur;
        t.ouvrante_debut = debut->ouvrante;
        t.profondeur_fin = suite->profondeur;
        t.ouvrante_fin = suite->ouvrante;
        bool ok = copie(t.ouvrantes, debut->ouvrantes) &&
                  (!encore || copie(t.fermantes, suite->fermantes));
        pthread_mutex_lock(&l.verrou);
        if (!ok) {
            arrete(l);
        } else {
            l.places[l.decrites % l.nb_places].etat = decrite;
            ++l.decrites;
            pthread_cond_broadcast(&l.change);
        }
        pthread_mutex_unlock(&l.verrou);
        if (!ok)
            return;
        coupure *c = debut;
        debut = suite;
        suite = c;
    }
}

// A flavour built for the tests tells, on the descriptor 3, whether the
// parallel reading went to its end and in how many pieces, or after how
// many bytes written the sequential reading took over.
#ifdef SQUELETTE_XML_TEMOIN
void temoigne(const char *quoi, size_t n) {
    dprintf(3, "%s %zu\n", quoi, n);
}
#else
void temoigne(const char * /*quoi*/, size_t /*n*/) {}
#endif

// Flushes what was written and sets `sortie` to skip it in the sequential
// reading that follows.
bool reprise(sortie_tamponnee &sortie) {
    sortie.vide();
    sortie.reprend_en_sautant(sortie.ecrits());
    temoigne("reprise", sortie.ecrits());
    return false;
}

// The open elements' start tags, and the prologue, are read again by every
// piece: past a quarter of a piece (at least 64 KiB, at most 64 MiB), no
// cut.
size_t limite_pile(size_t tranche) {
    size_t limite = tranche / 4;
    if (limite < size_t{1} << 16)
        limite = size_t{1} << 16;
    if (limite > size_t{1} << 26)
        limite = size_t{1} << 26;
    return limite;
}

// Starts up to `fils` workers on `l`, into `lances`: how many started.  A
// worker's stack holds its piece's output buffer (64 KiB) and expat's
// frames, which do not recurse: 512 KiB whatever the C library's default
// (128 KiB for musl, the stack limit for glibc).
unsigned lance(lecture &l, unsigned fils, pthread_t *lances) {
    pthread_attr_t attributs;
    bool attributs_ok = pthread_attr_init(&attributs) == 0;
    if (attributs_ok)
        pthread_attr_setstacksize(&attributs, size_t{1} << 19);
    unsigned n = 0;
    while (n < fils &&
           pthread_create(&lances[n], attributs_ok ? &attributs : nullptr,
                          lecteur, &l) == 0)
        ++n;
    if (attributs_ok)
        pthread_attr_destroy(&attributs);
    return n;
}

} // namespace

bool lecture_parallele(int fd, off_t taille, const options_squelette &o,
                       unsigned fils, size_t tranche, size_t bloc,
                       sortie_tamponnee &sortie) {
    const bool par_defaut = tranche == 0;
    if (par_defaut)
        tranche = tranche_par_defaut;
    const size_t limite = limite_pile(tranche);
    decoupeur d(fd, taille, limite);
    coupure premiere;
    coupure suite;
    if (!d.lit_prologue(limite))
        return reprise(sortie);
    // by default, pieces of at least 32 times the prologue, which every
    // piece reads again, and which costs expat up to three times as much
    // per byte as content (declarations): at most a tenth more
    if (par_defaut &&
        static_cast<size_t>(d.taille_prologue()) > tranche / fois_prologue)
        tranche = static_cast<size_t>(d.taille_prologue()) * fois_prologue;
    if (!d.coupure_suivante(static_cast<off_t>(tranche), suite))
        return reprise(sortie);
    // the first piece, from the document's start to the first cut
    premiere.position = 0;

    lecture l;
    l.fd = fd;
    l.options = &o;
    l.bloc = bloc;
    l.sortie = &sortie;
    l.nb_places = size_t{2} * fils;
    l.places = static_cast<place *>(calloc(l.nb_places, sizeof(place)));
    if (l.places == nullptr)
        return reprise(sortie);
    for (size_t i = 0; i < l.nb_places; ++i)
        new (&l.places[i]) place();

    auto *fils_lances =
        static_cast<pthread_t *>(calloc(fils, sizeof(pthread_t)));
    const unsigned lances =
        fils_lances == nullptr ? 0 : lance(l, fils, fils_lances);

    if (lances == 0) {
        l.echec = true;
    } else {
        // the first piece ends at the cut found above
        tranche_xml &t = l.places[0].tranche;
        t.debut = 0;
        t.fin = suite.position;
        t.taille_prologue = d.taille_prologue();
        t.profondeur_fin = suite.profondeur;
        t.ouvrante_fin = suite.ouvrante;
        bool ok = copie(t.fermantes, suite.fermantes);
        pthread_mutex_lock(&l.verrou);
        if (ok) {
            l.places[0].etat = decrite;
            l.decrites = 1;
            pthread_cond_broadcast(&l.change);
        } else {
            arrete(l);
        }
        pthread_mutex_unlock(&l.verrou);
        if (ok)
            decoupe(l, d, &suite, &premiere, taille, tranche);
        pthread_mutex_lock(&l.verrou);
        l.fin_decoupe = true;
        pthread_cond_broadcast(&l.change);
        pthread_mutex_unlock(&l.verrou);
    }
    for (unsigned i = 0; i < lances; ++i)
        pthread_join(fils_lances[i], nullptr);
    free(fils_lances);

    bool entiere = !l.arretee() && l.ecrites == l.decrites;
    for (size_t i = 0; i < l.nb_places; ++i)
        l.places[i].~place();
    free(l.places);
    pthread_cond_destroy(&l.change);
    pthread_mutex_destroy(&l.verrou);
    if (entiere) {
        sortie.ajoute(l.fermeture_racine.donnees(),
                      l.fermeture_racine.taille());
        if (sortie.vide()) {
            temoigne("tranches", l.decrites);
            return true;
        }
    }
    return reprise(sortie);
}
