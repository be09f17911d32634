// SPDX-License-Identifier: MIT
// Floor for squelette_xml: expat parses the files and nothing more (no
// handler set), read as squelette_xml reads them, 256 KiB at a time into
// expat's own buffer.  Exit 0 when every file is well-formed, 2 otherwise.
//
//   floor_expat FILE...
#include <expat.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

enum { BLOC = 1 << 18 };

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        int fd = open(argv[i], O_RDONLY);
        if (fd < 0) {
            perror(argv[i]);
            return 2;
        }
        XML_Parser p = XML_ParserCreate(NULL);
        for (;;) {
            void *zone = XML_GetBuffer(p, BLOC);
            ssize_t n = zone != NULL ? read(fd, zone, BLOC) : -1;
            if (n < 0 || XML_ParseBuffer(p, (int)n, n == 0) != XML_STATUS_OK) {
                fprintf(stderr, "%s: %s\n", argv[i],
                        XML_ErrorString(XML_GetErrorCode(p)));
                return 2;
            }
            if (n == 0)
                break;
        }
        XML_ParserFree(p);
        close(fd);
    }
    return 0;
}
