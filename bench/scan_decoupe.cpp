// SPDX-License-Identifier: MIT
// The cut scan of squelette_xml's parallel reading alone (src/decoupe_xml.h),
// over a file, as the parallel reading runs it: the prologue, then a cut
// every OCTETS bytes (262144 by default) to the document's end.  Prints the
// bytes scanned, the cuts found and the scan's speed in MB/s of CPU time
// (the best of REPETITIONS runs, 5 by default).  Built and run by
// bench/run --xml.
//
//   scan_decoupe FICHIER [OCTETS [REPETITIONS]]
#include "decoupe_xml.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

double cpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 4) {
        fputs("usage: scan_decoupe FICHIER [OCTETS [REPETITIONS]]\n", stderr);
        return 2;
    }
    int fd = open(argv[1], O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        perror(argv[1]);
        return 2;
    }
    size_t tranche = argc > 2 ? strtoull(argv[2], nullptr, 10) : 262144;
    int repetitions = argc > 3 ? atoi(argv[3]) : 5;
    if (tranche == 0 || repetitions < 1) {
        fputs("scan_decoupe: OCTETS and REPETITIONS must be positive\n",
              stderr);
        return 2;
    }
    size_t limite = tranche / 4 < 65536 ? 65536 : tranche / 4;
    double meilleur = 0;
    unsigned long coupures = 0;
    off_t atteint = 0;
    for (int r = 0; r < repetitions; ++r) {
        double t0 = cpu();
        decoupeur d(fd, st.st_size, limite);
        coupures = 0;
        atteint = 0;
        if (d.lit_prologue(limite)) {
            coupure c;
            off_t cible = static_cast<off_t>(tranche);
            while (d.coupure_suivante(cible, c)) {
                ++coupures;
                atteint = c.position;
                cible = c.position + static_cast<off_t>(tranche);
            }
        }
        double t = cpu() - t0;
        if (r == 0 || t < meilleur)
            meilleur = t;
    }
    printf(
        "%s: %lld bytes, %lu cuts, the last at %lld; %.4f s CPU, %.0f MB/s\n",
        argv[1], static_cast<long long>(st.st_size), coupures,
        static_cast<long long>(atteint), meilleur,
        static_cast<double>(st.st_size) / 1e6 / meilleur);
    return 0;
}
