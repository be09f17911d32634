# SPDX-License-Identifier: MIT
# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE), in a
# build whose program is linked statically (COMPARE_ARBRES_XML_STATIQUE, on
# by default).  A Debian package's programs use the shared C library, so
# that its updates reach them; so no package is made from such a build.
message(FATAL_ERROR
  "no package from a build linked statically: Debian's programs use the "
  "shared C library, so that its updates reach them.  Make the package in a "
  "build folder configured with -DCOMPARE_ARBRES_XML_STATIQUE=OFF, as "
  ".ci/paquet does.")
