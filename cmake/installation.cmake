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

# squelette_xml and compare_documents_xml, with their pages, beside the
# tool, when squelette_xml is built.
if(TARGET squelette_xml)
  install(TARGETS squelette_xml RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(PROGRAMS ${PROJECT_BINARY_DIR}/compare_documents_xml
          DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/man/compare_documents_xml.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/man/fr/compare_documents_xml.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/fr/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/man/squelette_xml.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/man/fr/squelette_xml.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/fr/man1)
endif()
