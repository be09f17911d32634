// SPDX-License-Identifier: MIT
/* Floor for the benchmark: read both files one byte at a time through stdio,
 * with the same 64 KiB stream buffer as compare_arbres_xml, and do nothing
 * else.  Built twice: with getc, and with -DSANS_VERROU with getc_unlocked.
 * Exit 0, or 2 when a file cannot be read. */
#include <stdio.h>

#ifdef SANS_VERROU
#define LIT(f) getc_unlocked(f)
#else
#define LIT(f) getc(f)
#endif

static char tampon[1 << 16];

int main(int argc, char **argv) {
    unsigned long somme = 0;
    for (int i = 1; i < argc; ++i) {
        FILE *f = fopen(argv[i], "r");
        if (f == NULL) {
            perror(argv[i]);
            return 2;
        }
        setvbuf(f, tampon, _IOFBF, sizeof tampon);
        int c;
        while ((c = LIT(f)) != EOF)
            somme += (unsigned char)c;
        if (ferror(f)) {
            perror(argv[i]);
            return 2;
        }
        fclose(f);
    }
    /* keeps the loop from being optimised away */
    return somme == 1 ? 3 : 0;
}
