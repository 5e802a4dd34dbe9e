# Finds GNU MPFR and the GMP library it is built on, and makes the imported target MPFR::MPFR
# (linking GMP::GMP): find_package(MPFR REQUIRED), then target_link_libraries(... MPFR::MPFR).
# Sets MPFR_FOUND and MPFR_VERSION; MPFR_INCLUDE_DIR, MPFR_LIBRARY and GMP_LIBRARY may be given
# on the command line to take another installation. (Debian's libmpfr-dev has no CMake package
# of its own.) GMP's header is where the compiler finds it already, beside mpfr.h or in the
# processor's own include folder.
include(FindPackageHandleStandardArgs)

find_path(MPFR_INCLUDE_DIR mpfr.h)
find_library(MPFR_LIBRARY mpfr)
find_library(GMP_LIBRARY gmp)
if(MPFR_INCLUDE_DIR AND EXISTS ${MPFR_INCLUDE_DIR}/mpfr.h)
  file(STRINGS ${MPFR_INCLUDE_DIR}/mpfr.h version_line REGEX "^#define MPFR_VERSION_STRING ")
  string(REGEX REPLACE "^.*\"([^\"]*)\".*$" "\\1" MPFR_VERSION "${version_line}")
endif()
find_package_handle_standard_args(MPFR
  REQUIRED_VARS MPFR_LIBRARY MPFR_INCLUDE_DIR GMP_LIBRARY
  VERSION_VAR MPFR_VERSION)
mark_as_advanced(MPFR_INCLUDE_DIR MPFR_LIBRARY GMP_LIBRARY)

if(MPFR_FOUND AND NOT TARGET MPFR::MPFR)
  add_library(GMP::GMP UNKNOWN IMPORTED)
  set_target_properties(GMP::GMP PROPERTIES IMPORTED_LOCATION ${GMP_LIBRARY})
  add_library(MPFR::MPFR UNKNOWN IMPORTED)
  set_target_properties(MPFR::MPFR PROPERTIES
    IMPORTED_LOCATION ${MPFR_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${MPFR_INCLUDE_DIR}
    INTERFACE_LINK_LIBRARIES GMP::GMP)
endif()
