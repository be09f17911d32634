# SPDX-License-Identifier: MIT
# The manual pages against the programs: every message a program's source
# can print must be in the DIAGNOSTICS section of both its pages (rules in
# the script).
find_package(Python3 COMPONENTS Interpreter)
file(GLOB sources_messages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp)
# squelette_xml's messages are in its own pages.
list(REMOVE_ITEM sources_messages ${PROJECT_SOURCE_DIR}/src/squelette_xml.cpp)
set(pages_manuel
  ${PROJECT_SOURCE_DIR}/man/compare_arbres_xml.1
  ${PROJECT_SOURCE_DIR}/man/fr/compare_arbres_xml.1)
if(Python3_Interpreter_FOUND)
  add_test(NAME manuel_diagnostics
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/verifie_manuel.py
            ${sources_messages} -- ${pages_manuel})
  add_test(NAME manuel_diagnostics.squelette_xml
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/verifie_manuel.py
            ${PROJECT_SOURCE_DIR}/src/squelette_xml.cpp --
            ${PROJECT_SOURCE_DIR}/man/squelette_xml.1
            ${PROJECT_SOURCE_DIR}/man/fr/squelette_xml.1)
else()
  # Listed as not run rather than silently absent.
  message(WARNING "python3 not found: the manual check is disabled")
  add_test(NAME manuel_diagnostics COMMAND ${CMAKE_COMMAND} -E false)
  set_tests_properties(manuel_diagnostics PROPERTIES DISABLED TRUE)
endif()
