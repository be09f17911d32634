# SPDX-License-Identifier: MIT
# What configuring a build folder says where a tool or a library is
# missing, tried in scratch folders (what is missing hidden from
# find_package or find_program):
#   - sans_gtest: configure must stop and name the package to install and
#     the option that builds without the tests;
#   - sans_valgrind: the leak checks must be listed as skipped, not absent;
#   - sans_expat: the default configure must go on, say that squelette_xml
#     is not built and name the package that would build it;
#   - expat_exige: with SQUELETTE_XML=REQUIRED, as the Debian package asks,
#     configure must stop and name that package.
#
# Included by tests/CMakeLists.txt, it registers the checks; run as a
# script, it does one:
#   cmake -DSOURCE=DIR -DDOSSIER=DIR -DCAS=sans_gtest|sans_valgrind|...
#         -DCOMPILATEUR=CXX [-DGENERATEUR=G] -P configuration.cmake
if(NOT CMAKE_SCRIPT_MODE_FILE)
  # A build for another machine configures with settings (its GoogleTest,
  # its emulator) that a scratch folder would not have: what configure says
  # is checked on this machine's own build.
  if(CMAKE_CROSSCOMPILING)
    message(STATUS "configuration.*: not registered when built for another machine")
    return()
  endif()
  foreach(cas IN ITEMS sans_gtest sans_valgrind sans_expat expat_exige)
    add_test(NAME configuration.${cas}
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}
              -DDOSSIER=${CMAKE_CURRENT_BINARY_DIR}/configuration-${cas}
              -DCAS=${cas} -DCOMPILATEUR=${CMAKE_CXX_COMPILER}
              -DGENERATEUR=${CMAKE_GENERATOR}
              -P ${CMAKE_CURRENT_LIST_FILE})
  endforeach()
  return()
endif()

file(REMOVE_RECURSE "${DOSSIER}")
set(configure ${CMAKE_COMMAND} -S ${SOURCE} -B ${DOSSIER} -G ${GENERATEUR}
    -DCMAKE_CXX_COMPILER=${COMPILATEUR})

# dit(QUOI SORTIE TEXTE...): each TEXT must be in SORTIE, what configure
# printed without QUOI.  CMake wraps its messages: compared with the blanks
# collapsed.
function(dit quoi sortie)
  string(REGEX REPLACE "[ \n]+" " " texte "${sortie}")
  foreach(attendu IN LISTS ARGN)
    string(FIND "${texte}" "${attendu}" position)
    if(position EQUAL -1)
      message(FATAL_ERROR "configure without ${quoi} does not say "
                          "\"${attendu}\":\n${sortie}")
    endif()
  endforeach()
endfunction()

if(CAS STREQUAL "sans_gtest")
  execute_process(COMMAND ${configure} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
    RESULT_VARIABLE statut OUTPUT_VARIABLE sortie ERROR_VARIABLE sortie)
  if(statut EQUAL 0)
    message(FATAL_ERROR "configure succeeded without GoogleTest:\n${sortie}")
  endif()
  dit(GoogleTest "${sortie}" "GoogleTest not found" "apt-get install libgtest-dev"
      "configure with -DBUILD_TESTING=OFF")
elseif(CAS STREQUAL "sans_expat")
  # The README's test command, for a user without expat: tests included.
  execute_process(COMMAND ${configure} -DCMAKE_DISABLE_FIND_PACKAGE_EXPAT=ON
    RESULT_VARIABLE statut OUTPUT_VARIABLE sortie ERROR_VARIABLE sortie)
  if(NOT statut EQUAL 0)
    message(FATAL_ERROR "configure without expat failed:\n${sortie}")
  endif()
  dit(expat "${sortie}" "squelette_xml: not built, expat not found"
      "apt-get install libexpat1-dev" "compare_arbres_xml is built alone")
elseif(CAS STREQUAL "expat_exige")
  execute_process(COMMAND ${configure} -DCMAKE_DISABLE_FIND_PACKAGE_EXPAT=ON
                          -DSQUELETTE_XML=REQUIRED -DBUILD_TESTING=OFF
    RESULT_VARIABLE statut OUTPUT_VARIABLE sortie ERROR_VARIABLE sortie)
  if(statut EQUAL 0)
    message(FATAL_ERROR "configure succeeded without expat, with "
                        "SQUELETTE_XML=REQUIRED:\n${sortie}")
  endif()
  dit(expat "${sortie}" "squelette_xml: expat not found, and SQUELETTE_XML=REQUIRED"
      "apt-get install libexpat1-dev")
elseif(CAS STREQUAL "sans_valgrind")
  # VALGRIND set to a false value: find_program does not look again.
  execute_process(COMMAND ${configure} -DVALGRIND=OFF
    RESULT_VARIABLE statut OUTPUT_VARIABLE sortie ERROR_VARIABLE sortie)
  if(NOT statut EQUAL 0)
    message(FATAL_ERROR "configure without valgrind failed:\n${sortie}")
  endif()
  # fuite, and fuite.squelette_xml where squelette_xml is built.
  set(verifies fuite)
  if(sortie MATCHES "squelette_xml: built")
    list(APPEND verifies fuite.squelette_xml)
  endif()
  execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${DOSSIER} -R "^fuite"
    RESULT_VARIABLE statut OUTPUT_VARIABLE sortie ERROR_VARIABLE sortie)
  foreach(test IN LISTS verifies)
    string(FIND "${sortie}" "${test} (Skipped)" position)
    if(NOT statut EQUAL 0 OR position EQUAL -1)
      message(FATAL_ERROR "${test} is not listed as skipped without valgrind:\n${sortie}")
    endif()
  endforeach()
else()
  message(FATAL_ERROR "unknown case: ${CAS}")
endif()
file(REMOVE_RECURSE "${DOSSIER}")
