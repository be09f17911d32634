# SPDX-License-Identifier: MIT
# Robustness checks: the tool at its limits, the fuzz harness replayed over
# its corpus, and the leak check under valgrind.  Included by
# tests/CMakeLists.txt, which defines tests_compare_arbres_xml.

tests_compare_arbres_xml(tests_limites ${module_sans_trace} ${outil_sans_trace} ""
  test_limites.cpp)
target_link_libraries(tests_limites PRIVATE essais_octets)

# The fuzz harness, built like everything else here (with the sanitizers in
# a SANITIZE build), replays the seeds, the corpus earlier runs found and
# every input that once failed: each must end as the tool would, never
# crash.  It links a module of its own: with the trace built in, whose
# switch it turns on and off to hold the reader's shortcuts against the
# reading token by token, and with fatal errors that throw, since it reads
# input after input in one process.  Neither the tool nor the other tests
# link that module.
analyseur_xml_library(analyseur_xml_fuzz 1)
target_compile_definitions(analyseur_xml_fuzz PUBLIC ANALYSEUR_XML_FIN_RATTRAPABLE)
# Its errors throw: exceptions back on, after the module's -fno-exceptions.
target_compile_options(analyseur_xml_fuzz PRIVATE -fexceptions)
# The witness every reading is held against: the module again, built with
# the one-byte window and the plain back-end of the blocks (tests/fuzz/run
# builds the other pairs).
add_library(temoin_fuzz STATIC fuzz/temoin.cpp)
target_include_directories(temoin_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(temoin_fuzz PRIVATE ANALYSEUR_XML_FIN_RATTRAPABLE
  ANALYSEUR_XML_TRACE=0 ANALYSEUR_XML_LECTURE_PORTABLE ANALYSEUR_XML_BLOCS_SIMPLES)
target_compile_options(temoin_fuzz PRIVATE -fexceptions ${sans_paires_vectorisees})
add_executable(harnais_fuzz fuzz/harnais.cpp)
target_link_libraries(harnais_fuzz PRIVATE analyseur_xml_fuzz temoin_fuzz)
# Under an emulator, the replay starts the harness through a script that
# runs it there.
set(harnais_rejoue $<TARGET_FILE:harnais_fuzz>)
if(emulateur)
  set(harnais_rejoue ${CMAKE_CURRENT_BINARY_DIR}/harnais_emule)
  file(GENERATE OUTPUT ${harnais_rejoue}
    CONTENT "#!/bin/sh\nexec '${emulateur}' '$<TARGET_FILE:harnais_fuzz>' \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
add_test(NAME fuzz.corpus
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/rejoue ${harnais_rejoue}
          ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/graines
          ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus
          ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/trouvailles)

# Leaks and memory errors of completed comparisons, under memcheck, on the
# tool itself.  Memcheck cannot follow a statically linked C library (it
# neither sees its allocations nor understands its start-up): with
# COMPARE_ARBRES_XML_STATIQUE, the program it checks is the same code linked
# with the shared one.  Where it cannot run (no valgrind, or a sanitizer
# build), the test is listed as skipped, with the reason.
# A build for another machine that this one runs itself (i686, no
# emulator) is checked like this machine's.
find_program(VALGRIND valgrind)
if(SANITIZE OR emulateur OR NOT VALGRIND)
  if(SANITIZE)
    set(raison "a sanitizer build cannot run under valgrind")
  elseif(emulateur)
    set(raison "built for another machine: valgrind runs no emulated program")
  else()
    set(raison "valgrind not found")
  endif()
  message(STATUS "fuite: ${raison}, leak check skipped")
  add_test(NAME fuite COMMAND ${CMAKE_COMMAND} -E echo "fuite skipped: ${raison}")
  set_tests_properties(fuite PROPERTIES SKIP_REGULAR_EXPRESSION "fuite skipped")
else()
  set(outil_fuite ${outil_sans_trace})
  if(COMPARE_ARBRES_XML_STATIQUE)
    compare_arbres_xml_executable(compare_arbres_xml_dynamique ${module_sans_trace} DYNAMIQUE)
    set(outil_fuite compare_arbres_xml_dynamique)
  endif()
  add_test(NAME fuite
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fuite $<TARGET_FILE:${outil_fuite}>)
  set_tests_properties(fuite PROPERTIES ENVIRONMENT VALGRIND=${VALGRIND})
endif()
