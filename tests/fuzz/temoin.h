// SPDX-License-Identifier: MIT
// The witness reader: the reader module built as another flavour (see
// temoin.cpp).
#ifndef TEMOIN_H
#define TEMOIN_H

#include <cstdio>
#include <string>

// Reads one document from `f` with the witness, its message (if it fails)
// written on standard error.  True when it read one, its tree then in
// `arbre` as affiche_arbre prints it; the stream is left where the reading
// stopped, and nothing of the reading outlives the call.
bool lit_temoin(FILE *f, std::string &arbre);

#endif
