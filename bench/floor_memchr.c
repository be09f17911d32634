// SPDX-License-Identifier: MIT
/* Floor for the benchmark: read both files with read() into one 64 KiB
 * buffer, find each '<' of the buffer with memchr and count its newlines in
 * 16-byte SSE2 blocks (baseline x86-64; a plain loop where the compiler has
 * no SSE2, or with -DSANS_SSE2), and do nothing else.  What a reader that
 * only locates tags and keeps the line number would cost at the least.
 * Prints nothing; exit 0, or 2 when a file cannot be read. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#if defined(__SSE2__) && !defined(SANS_SSE2)
#define AVEC_SSE2 1
#include <emmintrin.h>
#endif

static _Alignas(16) char tampon[1 << 16];

/* Newlines in p[0, n); p is aligned on 16 bytes. */
static size_t compte_lignes(const char *p, size_t n) {
    size_t total = 0, i = 0;
#ifdef AVEC_SSE2
    /* Each block's comparison mask (0 or -1 per byte) is subtracted into 16
     * byte counters, summed with psadbw before 255 blocks can wrap them. */
    const __m128i nl = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (n - i >= 16) {
        size_t blocs = (n - i) / 16;
        if (blocs > 255)
            blocs = 255;
        __m128i compteurs = zero;
        for (size_t k = 0; k < blocs; ++k, i += 16) {
            __m128i b = _mm_load_si128((const __m128i *)(p + i));
            compteurs = _mm_sub_epi8(compteurs, _mm_cmpeq_epi8(b, nl));
        }
        __m128i s = _mm_sad_epu8(compteurs, zero);
        total += (size_t)_mm_extract_epi16(s, 0) + _mm_extract_epi16(s, 4);
    }
#endif
    for (; i < n; ++i)
        total += p[i] == '\n';
    return total;
}

/* '<' in p[0, n). */
static size_t compte_chevrons(const char *p, size_t n) {
    size_t total = 0;
    const char *fin = p + n;
    while ((p = memchr(p, '<', (size_t)(fin - p))) != NULL) {
        ++total;
        ++p;
    }
    return total;
}

int main(int argc, char **argv) {
    size_t lignes = 0, chevrons = 0;
    for (int i = 1; i < argc; ++i) {
        int fd = open(argv[i], O_RDONLY);
        if (fd < 0) {
            perror(argv[i]);
            return 2;
        }
        for (;;) {
            ssize_t lu = read(fd, tampon, sizeof tampon);
            if (lu < 0 && errno == EINTR)
                continue;
            if (lu < 0) {
                perror(argv[i]);
                return 2;
            }
            if (lu == 0)
                break;
            lignes += compte_lignes(tampon, (size_t)lu);
            chevrons += compte_chevrons(tampon, (size_t)lu);
        }
        close(fd);
    }
    /* keeps the counts from being optimised away */
    return lignes + chevrons == 1 ? 3 : 0;
}
