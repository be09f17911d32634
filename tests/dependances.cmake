# SPDX-License-Identifier: MIT
# The shared libraries each program asks the dynamic loader for (the NEEDED
# entries of its dynamic section, as `readelf -d` shows them):
# compare_arbres_xml the C library alone, squelette_xml the C library and
# expat.  Anything else, libstdc++ above all (which a static needing a
# guard, an operator new or an exception pulls in, with libm and libgcc_s),
# costs every run its loading and relocation, and a package dependency.
# A statically linked program asks for none.
#
# Included by tests/CMakeLists.txt, it registers the checks; run as a
# script, it does one:
#   cmake -DREADELF=PATH -DPROGRAMME=PATH -DPERMIS=REGEX -P dependances.cmake
if(NOT CMAKE_SCRIPT_MODE_FILE)
  # The C library and its dynamic loader, as glibc and musl name them.
  set(bibliotheque_c "libc\\.so(\\.[0-9]+)*|libc\\.musl-.*|ld-.*")
  # A sanitizer build links the sanitizers' runtimes too.
  set(sanitizeurs "")
  if(SANITIZE)
    set(sanitizeurs "|libasan\\.so(\\.[0-9]+)*|libubsan\\.so(\\.[0-9]+)*")
  endif()
  set(verifies compare_arbres_xml "${bibliotheque_c}${sanitizeurs}")
  if(TARGET squelette_xml)
    list(APPEND verifies squelette_xml
         "${bibliotheque_c}|libexpat\\.so(\\.[0-9]+)*${sanitizeurs}")
  endif()
  while(verifies)
    list(POP_FRONT verifies programme permis)
    if(NOT CMAKE_READELF)
      add_test(NAME dependances.${programme}
        COMMAND ${CMAKE_COMMAND} -E echo "dependances skipped: readelf not found")
      set_tests_properties(dependances.${programme} PROPERTIES
        SKIP_REGULAR_EXPRESSION "dependances skipped")
      continue()
    endif()
    add_test(NAME dependances.${programme}
      COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF}
              -DPROGRAMME=$<TARGET_FILE:${programme}> "-DPERMIS=${permis}"
              -P ${CMAKE_CURRENT_LIST_FILE})
  endwhile()
  return()
endif()

execute_process(COMMAND ${READELF} -d ${PROGRAMME}
  RESULT_VARIABLE statut OUTPUT_VARIABLE sortie ERROR_VARIABLE erreur)
if(NOT statut EQUAL 0)
  message(FATAL_ERROR "readelf -d ${PROGRAMME} failed:\n${erreur}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" entrees "${sortie}")
set(demandees)
set(de_trop)
foreach(entree IN LISTS entrees)
  string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" bibliotheque "${entree}")
  list(APPEND demandees ${bibliotheque})
  if(NOT bibliotheque MATCHES "^(${PERMIS})$")
    list(APPEND de_trop ${bibliotheque})
  endif()
endforeach()
list(JOIN demandees ", " demandees)
if(de_trop)
  list(JOIN de_trop ", " de_trop)
  message(FATAL_ERROR "${PROGRAMME} asks for ${de_trop} (all it asks for: "
    "${demandees}); it may load only what matches ^(${PERMIS})$")
endif()
message(STATUS "${PROGRAMME}: ${demandees}")
