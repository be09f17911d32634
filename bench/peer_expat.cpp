// SPDX-License-Identifier: MIT
// Streaming element-structure comparer on expat, for the benchmark.
//
//   peer_expat A B
//
// Parses both documents in step, chunk by chunk, and keeps no tree: each
// parser appends its start and end events to a queue (a name and a NUL for
// a start, the byte 1 for an end), and the common prefix of the two queues
// is compared and dropped after every chunk.  Two well-formed documents
// have equal element trees exactly when their event sequences are equal.
// Exit 0 when equal, 1 when different, 2 on a read or parse error.

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr int taille_bloc = 1 << 16;

struct cote {
    explicit cote(const char *c) : chemin(c) {}

    const char *chemin;
    int fd = -1;
    XML_Parser p = nullptr;
    std::string file; // events not yet matched, from `debut` on
    size_t debut = 0;
    bool fini = false;

    size_t en_attente() const { return file.size() - debut; }
};

void XMLCALL ouvrant(void *u, const XML_Char *nom, const XML_Char **) {
    auto *c = static_cast<cote *>(u);
    c->file.append(nom);
    c->file.push_back('\0');
}

void XMLCALL fermant(void *u, const XML_Char *) {
    static_cast<cote *>(u)->file.push_back('\1');
}

[[noreturn]] void echec(const cote &c, const char *quoi) {
    fprintf(stderr, "%s: %s\n", c.chemin, quoi);
    _exit(2);
}

void ouvre(cote &c) {
    c.fd = open(c.chemin, O_RDONLY);
    if (c.fd < 0)
        echec(c, strerror(errno));
    c.p = XML_ParserCreate(nullptr);
    XML_SetUserData(c.p, &c);
    XML_SetElementHandler(c.p, ouvrant, fermant);
}

// Feeds one more chunk of the document to its parser.
void avance(cote &c) {
    void *tampon = XML_GetBuffer(c.p, taille_bloc);
    if (tampon == nullptr)
        echec(c, "out of memory");
    ssize_t n = read(c.fd, tampon, taille_bloc);
    if (n < 0)
        echec(c, strerror(errno));
    c.fini = n == 0;
    if (XML_ParseBuffer(c.p, static_cast<int>(n), c.fini) == XML_STATUS_ERROR)
        echec(c, XML_ErrorString(XML_GetErrorCode(c.p)));
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: peer_expat A B\n");
        return 2;
    }
    cote a(argv[1]), b(argv[2]);
    ouvre(a);
    ouvre(b);
    bool eq = true;
    while (eq && !(a.fini && b.fini)) {
        // the side that is behind reads next
        cote &c =
            b.fini || (!a.fini && a.en_attente() <= b.en_attente()) ? a : b;
        avance(c);
        size_t n = std::min(a.en_attente(), b.en_attente());
        if (memcmp(a.file.data() + a.debut, b.file.data() + b.debut, n) != 0)
            eq = false;
        a.debut += n;
        b.debut += n;
        for (cote *x : {&a, &b})
            if (x->debut > taille_bloc && x->debut * 2 > x->file.size()) {
                x->file.erase(0, x->debut);
                x->debut = 0;
            }
        if ((a.fini && b.en_attente() != 0) || (b.fini && a.en_attente() != 0))
            eq = false;
    }
    for (cote *x : {&a, &b}) {
        XML_ParserFree(x->p);
        close(x->fd);
    }
    puts(eq ? "equal" : "different");
    return eq ? 0 : 1;
}
