# SPDX-License-Identifier: MIT
# The manual pages against the program: every message the source can print
# must be in the DIAGNOSTICS section of both pages (rules in the script),
# and both pages' .TH must carry the project's version.
find_package(Python3 COMPONENTS Interpreter)
file(GLOB sources_messages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp)
set(pages_manuel
  ${PROJECT_SOURCE_DIR}/man/compare_arbres_xml.1
  ${PROJECT_SOURCE_DIR}/man/fr/compare_arbres_xml.1)
if(Python3_Interpreter_FOUND)
  add_test(NAME manuel_diagnostics
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/verifie_manuel.py
            --version ${PROJECT_VERSION} ${sources_messages} -- ${pages_manuel})
else()
  # Listed as not run rather than silently absent.
  message(WARNING "python3 not found: the manual check is disabled")
  add_test(NAME manuel_diagnostics COMMAND ${CMAKE_COMMAND} -E false)
  set_tests_properties(manuel_diagnostics PROPERTIES DISABLED TRUE)
endif()
