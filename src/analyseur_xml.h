// SPDX-License-Identifier: MIT
// Element trees and the reader of the tag language that builds them.
//
// A document is one element: an opening tag, text, child elements, a closing
// tag with the same name.  The reader turns the stream `yyin` into a tree of
// element names; the tree operations compare, print and release such trees.
// Every failure is reported on standard error and ends the process with
// exit status 1: no function here returns an error code.
#ifndef ANALYSEUR_XML_H
#define ANALYSEUR_XML_H

#include <cstdio>

// ANALYSEUR_XML_AVEC_ASAN: built with AddressSanitizer, under g++ or clang++
// (the module poisons its free storage then; its tests count the memory).
#if defined(__SANITIZE_ADDRESS__)
#define ANALYSEUR_XML_AVEC_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ANALYSEUR_XML_AVEC_ASAN 1
#endif
#endif

// One element: its tag name and its place among its parent's children.
typedef struct n {
    char *nom;              // tag name as written, NUL-terminated, owned
    struct n *premier_fils; // first child, or null
    struct n *dernier_fils; // last child, or null: appending is O(1)
    struct n *suiv;         // next sibling, or null
} noeud;

// Token codes returned by the lexer; the token's text is left in yytext.
inline constexpr int CHEVRON_FERMANT = 1; // '>'
inline constexpr int DEBUT_BF = 2;        // '</'
inline constexpr int DEBUT_BO = 3;        // '<' not followed by '/'
inline constexpr int CHAINE = 4;          // a text token: a name or content
inline constexpr int FIN = 5;             // end of input

// The document being read.  The caller opens it, sets it before
// analyseur_xml and closes it afterwards.
extern FILE *yyin;

// Reader trace switch: non-zero prints tokens and rule entries/exits on
// standard output.  Set only at build time.
extern int DEBUG;

// Reads one document from yyin and returns its root.  Does not return on a
// syntax error, a tag mismatch or a read error.
noeud *analyseur_xml();

#ifdef ANALYSEUR_XML_FIN_RATTRAPABLE
// Only in a build for the fuzz harness, which reads many inputs in one
// process: a fatal error, its message written, throws this instead of
// ending the process.  A reading that fails so is undone first: what it had
// built is released, the reader's state is as if it had never started, and
// the stream is left where the tool would have left it when exiting.
struct fin_en_erreur {};
#endif

// Copies `texte` (up to its first NUL) into storage that libere_arbre
// releases; the result is what cree_noeud expects as a name.
char *copie_nom(const char *texte);

// A new leaf that takes ownership of `nom` (made by copie_nom).
noeud *cree_noeud(char *nom);

// Appends `fils` as the last child of `pere`; returns `pere`.
noeud *ajoute_fils(noeud *pere, noeud *fils);

// Releases `racine`, its name and everything below it (not its siblings).
void libere_arbre(noeud *racine);

// Prints the tree in bracketed pre-order on standard output:
// "<a> <b> </b> </a> ", no newline.
void affiche_arbre(noeud *racine);

// 1 when the trees have the same shape and names, 0 otherwise.  With
// `verbose`, prints each compared pair, indented by depth, until the first
// difference.
int compare_arbres(noeud *racine1, noeud *racine2, int verbose);
int compare_arbres_rec(noeud *racine1, noeud *racine2, int verbose,
                       int profondeur);

// Writes "symbole" into `nom` (8 bytes) and, for the codes 1 to 4, the
// token's name into `valeur` (16 bytes); other codes leave `valeur` as is.
void nom_token(int token, char *nom, char *valeur);

#endif
