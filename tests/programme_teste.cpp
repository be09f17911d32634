// SPDX-License-Identifier: MIT
// The program that a test executable's tests run, as its build names it;
// compiled into each executable, beside the helpers all of them share.
#include "outils.h"

const char *const programme_teste = COMPARE_ARBRES_XML;
