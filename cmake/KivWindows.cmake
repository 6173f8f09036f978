# The 32-bit Windows build made on another system: the compiler's runtime
# linked into every module, so a Windows machine loads the DLLs as they are;
# GoogleTest and the OBJ loader built from the sources the build machine
# ships, since its own binaries are for the wrong system; and every built
# program run under wine, in a prefix of this build tree's own.

# libgcc, libstdc++ and libwinpthread inside each DLL and program: nothing
# to ship beside them but the host modules and the system's own libraries.
# (-static brings in libwinpthread; the system's DLLs have import libraries
# only, so they stay DLLs.)
add_link_options(-static-libgcc -static-libstdc++ -static)
# No link time in the PE header, so the same sources give the same bytes.
add_link_options(-Wl,--no-insert-timestamp)
# Marked for Windows XP (5.1) and later, as the Microsoft ABI build is:
# binutils' default, 4.0, would claim Windows NT 4, which the DLL's system
# calls do not all date from.
add_link_options(-Wl,--major-os-version,5,--minor-os-version,1
  -Wl,--major-subsystem-version,5,--minor-subsystem-version,1)

# The tools' libraries: zlib from the mingw sysroot, libpng, giflib and
# cpp-httplib's whole header from the prefix `./run` builds them into from
# Debian's source packages (cmake/windows-libs); all linked statically.
set(KIV_WINDOWS_LIBS "" CACHE PATH "Prefix of the Windows tools' libraries (./run setup builds them)")
if(KIV_BUILD_TOOLS)
  if(NOT EXISTS ${KIV_WINDOWS_LIBS}/include/png.h)
    message(FATAL_ERROR "The Windows tools need their libraries in KIV_WINDOWS_LIBS "
      "(now '${KIV_WINDOWS_LIBS}'); ./run setup builds them")
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH ${KIV_WINDOWS_LIBS})
  set(ZLIB_USE_STATIC_LIBS ON)
endif()

set(KIV_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build the tests with")
set(KIV_TINYOBJLOADER_HEADER /usr/include/tiny_obj_loader.h CACHE FILEPATH "tinyobjloader's single header")

# find_package() looks here before anywhere else; a file here tells it that
# the project provides the package itself.
function(kiv_provide_package name)
  string(TOLOWER ${name} lower)
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${lower}-config.cmake
    "# ${name} is built by the project itself (cmake/KivWindows.cmake).\n")
endfunction()

if(KIV_BUILD_TESTS)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${KIV_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Its own build names the targets GTest::gtest and GTest::gtest_main.
  kiv_provide_package(GTest)
endif()

# The loader is one header; its implementation half is compiled here. The
# header is copied, since the build machine's include folder holds its own
# C library's headers, which must not reach this compiler.
set(KIV_TINYOBJLOADER_DIR ${CMAKE_BINARY_DIR}/tinyobjloader)
configure_file(${KIV_TINYOBJLOADER_HEADER} ${KIV_TINYOBJLOADER_DIR}/include/tiny_obj_loader.h COPYONLY)
file(WRITE ${KIV_TINYOBJLOADER_DIR}/tiny_obj_loader.cpp
  "#define TINYOBJLOADER_IMPLEMENTATION\n#include <tiny_obj_loader.h>\n")
add_library(kivTinyObjLoader STATIC ${KIV_TINYOBJLOADER_DIR}/tiny_obj_loader.cpp)
target_include_directories(kivTinyObjLoader SYSTEM PUBLIC ${KIV_TINYOBJLOADER_DIR}/include)
add_library(tinyobjloader::tinyobjloader ALIAS kivTinyObjLoader)
kiv_provide_package(tinyobjloader)

# The header-only libraries of the tools, copied from the build machine's
# packages for the same reason, each given the target its own CMake files
# would name.
if(KIV_BUILD_TOOLS)
  set(KIV_HEADER_LIBS_DIR ${CMAKE_BINARY_DIR}/header-libs/include)
  file(COPY /usr/include/CLI /usr/include/nlohmann DESTINATION ${KIV_HEADER_LIBS_DIR})
  add_library(kivCli11 INTERFACE)
  target_include_directories(kivCli11 SYSTEM INTERFACE ${KIV_HEADER_LIBS_DIR})
  add_library(CLI11::CLI11 ALIAS kivCli11)
  kiv_provide_package(CLI11)
  add_library(kivNlohmannJson INTERFACE)
  target_include_directories(kivNlohmannJson SYSTEM INTERFACE ${KIV_HEADER_LIBS_DIR})
  add_library(nlohmann_json::nlohmann_json ALIAS kivNlohmannJson)
  kiv_provide_package(nlohmann_json)
endif()

find_program(KIV_WINE wine)
find_program(KIV_WINESERVER wineserver)

# Tests are listed when ctest runs, not at build time, so building needs no wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
if(KIV_WINE AND KIV_WINESERVER)
  set(KIV_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
  # CTest makes the prefix and starts wine's server before it lists any
  # test: the first start of wine takes longer than a test listing may.
  file(WRITE ${CMAKE_BINARY_DIR}/wine-prefix.cmake
    "execute_process(COMMAND \"${CMAKE_BINARY_DIR}/wine-run\" --init COMMAND_ERROR_IS_FATAL ANY)\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/wine-prefix.cmake)
endif()

# kiv_windows_program(TARGET): the tool TARGET carries the programs'
# manifest (packaging/program.manifest).
function(kiv_windows_program target)
  set(KIV_RESOURCE_FILE ${target}.exe)
  set(KIV_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/program.manifest)
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}-program.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/program.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
  set_property(SOURCE ${resource} APPEND PROPERTY OBJECT_DEPENDS ${KIV_MANIFEST})
endfunction()
