// SPDX-License-Identifier: MIT
// __freadptr and __freadptrinc as musl defines them, over glibc's FILE
// fields, so that the reader's window through them runs in the tests here.
#include "stdio_ext.h"

extern "C" const char *__freadptr(FILE *flux, size_t *taille) {
    if (flux->_IO_read_ptr == flux->_IO_read_end)
        return nullptr;
    *taille = static_cast<size_t>(flux->_IO_read_end - flux->_IO_read_ptr);
    return flux->_IO_read_ptr;
}

extern "C" void __freadptrinc(FILE *flux, size_t n) {
    flux->_IO_read_ptr += n;
}
