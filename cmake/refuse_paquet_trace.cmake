# SPDX-License-Identifier: MIT
# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE), in a
# build with ANALYSEUR_XML_DEBUG on only.  That build's program prints the
# reader's trace on every run; packaged, it would install as
# compare_arbres_xml under the same package name and version as the real
# one, so no package is made from it at all.
message(FATAL_ERROR
  "no package from the reader trace build (-DANALYSEUR_XML_DEBUG=ON): its "
  "compare_arbres_xml prints the reader's trace on every run.  Make the "
  "package in a build folder configured without it, as .ci/paquet does.")
