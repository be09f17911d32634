# SPDX-License-Identifier: MIT
# What configuring a build folder says where the tests' tools are missing,
# tried in scratch folders: without GoogleTest (hidden from find_package),
# configure must stop and name the package to install and the option that
# builds without the tests; without valgrind, the leak check must be listed
# as skipped, not be absent.
#
# Included by tests/CMakeLists.txt, it registers the checks; run as a
# script, it does one:
#   cmake -DSOURCE=DIR -DDOSSIER=DIR -DCAS=sans_gtest|sans_valgrind
#         -DCOMPILATEUR=CXX [-DGENERATEUR=G] -P configuration.cmake
if(NOT CMAKE_SCRIPT_MODE_FILE)
  # A build for another machine configures with settings (its GoogleTest,
  # its emulator) that a scratch folder would not have: what configure says
  # is checked on this machine's own build.
  if(CMAKE_CROSSCOMPILING)
    message(STATUS "configuration.*: not registered when built for another machine")
    return()
  endif()
  foreach(cas IN ITEMS sans_gtest sans_valgrind)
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

if(CAS STREQUAL "sans_gtest")
  execute_process(COMMAND ${configure} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
    RESULT_VARIABLE statut OUTPUT_VARIABLE sortie ERROR_VARIABLE sortie)
  # CMake wraps the message: compared with the blanks collapsed.
  string(REGEX REPLACE "[ \n]+" " " texte "${sortie}")
  if(statut EQUAL 0)
    message(FATAL_ERROR "configure succeeded without GoogleTest:\n${sortie}")
  endif()
  foreach(attendu IN ITEMS "GoogleTest not found" "apt-get install libgtest-dev"
                           "configure with -DBUILD_TESTING=OFF")
    string(FIND "${texte}" "${attendu}" position)
    if(position EQUAL -1)
      message(FATAL_ERROR "configure without GoogleTest does not say "
                          "\"${attendu}\":\n${sortie}")
    endif()
  endforeach()
elseif(CAS STREQUAL "sans_valgrind")
  # VALGRIND set to a false value: find_program does not look again.
  execute_process(COMMAND ${configure} -DVALGRIND=OFF
    RESULT_VARIABLE statut OUTPUT_VARIABLE sortie ERROR_VARIABLE sortie)
  if(NOT statut EQUAL 0)
    message(FATAL_ERROR "configure without valgrind failed:\n${sortie}")
  endif()
  execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${DOSSIER} -R "^fuite$"
    RESULT_VARIABLE statut OUTPUT_VARIABLE sortie ERROR_VARIABLE sortie)
  string(FIND "${sortie}" "fuite (Skipped)" position)
  if(NOT statut EQUAL 0 OR position EQUAL -1)
    message(FATAL_ERROR "fuite is not listed as skipped without valgrind:\n${sortie}")
  endif()
else()
  message(FATAL_ERROR "unknown case: ${CAS}")
endif()
file(REMOVE_RECURSE "${DOSSIER}")
