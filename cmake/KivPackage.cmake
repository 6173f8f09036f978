# The package of this build, made by CPack from the install rules
# (cmake/KivInstall.cmake): cusExplode-<version>-<flavour>, a zip archive for
# Windows, a gzipped tar archive elsewhere, with one top folder of that name.
# CPack stages the install tree and cmake/KivPackageArchive.cmake writes the
# archive, so that it is reproducible (see there).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/KivInstall.cmake)

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${KIV_VERSION_TEXT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${KIV_VERSION_TEXT}-${KIV_PACKAGE_FLAVOUR})
set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
# One tree of everything installed by default; the symbols, a component
# outside it, are written apart by the archive script, and the Windows
# tools' component is packed apart (cmake/KivInstall.cmake).
set(CPACK_MONOLITHIC_INSTALL ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KivPackageArchive.cmake)
set(CPACK_KIV_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_KIV_BUILD_DIR ${PROJECT_BINARY_DIR})
if(WIN32)
  set(CPACK_KIV_ARCHIVE_FORMAT zip)
else()
  set(CPACK_KIV_ARCHIVE_FORMAT tar.gz)
endif()
# Symbols and the mingw runtime's debug sections go; lld-link writes neither
# (and the build machine's strip does not know its files).
if(NOT KIV_MSVC_ABI)
  set(CPACK_STRIP_FILES ON)
endif()
# The package tests (packaging/check-package.sh) compile and link against
# the package as this build does: its compiler with its flags, and its
# program link options, one argument a line.
separate_arguments(KIV_CXX_FLAGS UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
set(KIV_COMPILE_COMMAND ${CMAKE_CXX_COMPILER})
if(CMAKE_CXX_COMPILER_TARGET)
  list(APPEND KIV_COMPILE_COMMAND --target=${CMAKE_CXX_COMPILER_TARGET})
endif()
list(APPEND KIV_COMPILE_COMMAND ${KIV_CXX_FLAGS})
separate_arguments(KIV_LINK_OPTIONS UNIX_COMMAND "${CMAKE_EXE_LINKER_FLAGS}")
get_property(KIV_DIRECTORY_LINK_OPTIONS DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY LINK_OPTIONS)
list(APPEND KIV_LINK_OPTIONS ${KIV_DIRECTORY_LINK_OPTIONS})
list(JOIN KIV_COMPILE_COMMAND "\n" KIV_TEXT)
file(WRITE ${PROJECT_BINARY_DIR}/packaging/compile-command.txt "${KIV_TEXT}\n")
list(JOIN KIV_LINK_OPTIONS "\n" KIV_TEXT)
file(WRITE ${PROJECT_BINARY_DIR}/packaging/link-options.txt "${KIV_TEXT}\n")

# Only the package of the build itself; no source package.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
