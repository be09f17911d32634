# SPDX-License-Identifier: MIT
# The manual pages against the programs: every message a program's source
# can print must be in the DIAGNOSTICS section of both its pages (rules in
# the script), and every page's .TH must carry the project's version.
find_package(Python3 COMPONENTS Interpreter)
file(GLOB sources_messages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp)
# squelette_xml's messages are in its own pages.
file(GLOB sources_squelette CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/squelette*.cpp)
list(APPEND sources_squelette ${PROJECT_SOURCE_DIR}/src/decoupe_xml.cpp
  ${PROJECT_SOURCE_DIR}/src/lecture_parallele.cpp)
list(REMOVE_ITEM sources_messages ${sources_squelette})
set(pages_manuel
  ${PROJECT_SOURCE_DIR}/man/compare_arbres_xml.1
  ${PROJECT_SOURCE_DIR}/man/fr/compare_arbres_xml.1)
if(Python3_Interpreter_FOUND)
  add_test(NAME manuel_diagnostics
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/verifie_manuel.py
            --version ${PROJECT_VERSION} ${sources_messages} -- ${pages_manuel})
  add_test(NAME manuel_diagnostics.squelette_xml
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/verifie_manuel.py
            --version ${PROJECT_VERSION} ${sources_squelette} --
            ${PROJECT_SOURCE_DIR}/man/squelette_xml.1
            ${PROJECT_SOURCE_DIR}/man/fr/squelette_xml.1)
else()
  # Listed as not run rather than silently absent.
  message(WARNING "python3 not found: the manual check is disabled")
  foreach(nom IN ITEMS manuel_diagnostics manuel_diagnostics.squelette_xml)
    add_test(NAME ${nom} COMMAND ${CMAKE_COMMAND} -E false)
    set_tests_properties(${nom} PROPERTIES DISABLED TRUE)
  endforeach()
endif()

# The examples of the manual pages, the README and the maintainers' pages,
# run as shown, and what each names checked (rules in the script), one test
# per page.  The programs come from this
# build; one it did not make skips the blocks that name it.
file(GLOB pages_exemples CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
list(PREPEND pages_exemples ${pages_manuel} ${PROJECT_SOURCE_DIR}/man/squelette_xml.1
     ${PROJECT_SOURCE_DIR}/man/fr/squelette_xml.1
     ${PROJECT_SOURCE_DIR}/man/compare_documents_xml.1
     ${PROJECT_SOURCE_DIR}/man/fr/compare_documents_xml.1 ${PROJECT_SOURCE_DIR}/README.md
     ${PROJECT_SOURCE_DIR}/bench/README.md)
# compare_documents_xml, a shell script, runs on this machine whatever the
# build's: under an emulator, the programs it starts are verifie_exemples'
# wrappers beside it, which start them through the emulator.
set(compare_documents_xml)
if(TARGET squelette_xml)
  set(compare_documents_xml ${PROJECT_BINARY_DIR}/compare_documents_xml)
endif()
# Built for another machine, the programs run under its emulator.
set(emulateur_exemples)
if(CMAKE_CROSSCOMPILING_EMULATOR)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulateur)
  set(emulateur_exemples --emulateur ${emulateur})
endif()
foreach(page ${pages_exemples})
  file(RELATIVE_PATH nom ${PROJECT_SOURCE_DIR} ${page})
  # The README stays a front door and installs what the test command needs;
  # the testing page names every test.
  set(controles)
  if(nom STREQUAL "README.md")
    set(controles --lignes-max 160 --comme-la-ci)
  elseif(nom STREQUAL "docs/TESTING.md")
    set(controles --suites ${CMAKE_CTEST_COMMAND} ${PROJECT_BINARY_DIR})
  endif()
  add_test(NAME exemples.${nom}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/verifie_exemples.py
            --depot ${PROJECT_SOURCE_DIR}
            --programme compare_arbres_xml=$<TARGET_FILE:${outil_sans_trace}>
            --programme squelette_xml=$<$<TARGET_EXISTS:squelette_xml>:$<TARGET_FILE:squelette_xml>>
            --programme compare_documents_xml=${compare_documents_xml}
            --fichier build-trace/compare_arbres_xml=$<TARGET_FILE:${outil_trace}>
            ${emulateur_exemples} ${controles}
            ${page})
  set_tests_properties(exemples.${nom} PROPERTIES SKIP_RETURN_CODE 77)
  if(NOT Python3_Interpreter_FOUND)
    set_tests_properties(exemples.${nom} PROPERTIES DISABLED TRUE)
  endif()
endforeach()
