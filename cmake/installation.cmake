# SPDX-License-Identifier: MIT
# Installation: the executable and its manual pages, English and French.
# Nothing else is installed: the reader library is static and linked into
# the executable, and the tests stay in the build tree.
include(GNUInstallDirs)

install(TARGETS compare_arbres_xml RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/compare_arbres_xml.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/man/fr/compare_arbres_xml.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/fr/man1)

# squelette_xml and its pages, beside the tool, when it is built.
if(TARGET squelette_xml)
  install(TARGETS squelette_xml RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/man/squelette_xml.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/man/fr/squelette_xml.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/fr/man1)
endif()

# Debian package: `cpack -G DEB` in a build folder configured with
# COMPARE_ARBRES_XML_STATIQUE off, other than the trace build's (below).
# Debian names take no underscore, hence compare-arbres-xml.
set(CPACK_PACKAGE_NAME compare-arbres-xml)
set(CPACK_PACKAGE_VENDOR "compare_arbres_xml")
set(CPACK_PACKAGE_CONTACT "compare_arbres_xml maintainers <compare-arbres-xml@localhost>"
    CACHE STRING "Maintainer of the Debian package: Name <address>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "compare the element structure of two tag-language documents")
set(CPACK_PACKAGE_DESCRIPTION
    "compare_arbres_xml reads two documents in a minimal tag language (nested
opening and closing tags with text between them), checks their grammar,
builds the tree of element names of each and tells whether the two trees
are equal.  Syntax errors name the line and the rule that failed.
squelette_xml, built on expat, reduces a real XML document to its element
skeleton in that language, so that two XML documents can be compared.")

# The dependencies are those of the executable as built, which
# dpkg-shlibdeps (package dpkg-dev) reads from the binary: libc alone while
# the C++ runtime is linked statically, libstdc++ too if it is not.  Without
# dpkg-shlibdeps, libc is the one dependency declared.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found: the package declares libc6 only")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS libc6)
endif()

# Debian ships manual pages compressed with gzip -9n; the pages are
# compressed in the package's staging tree, not by `cmake --install`.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compresse_manuels.cmake)

# The reader trace build is for reading the reader at work, not for
# installing, and a program linked statically is not what Debian ships:
# cpack refuses to package either.
if(ANALYSEUR_XML_DEBUG)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/refuse_paquet_trace.cmake)
elseif(COMPARE_ARBRES_XML_STATIQUE)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/refuse_paquet_statique.cmake)
endif()

include(CPack)
