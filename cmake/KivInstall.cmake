# Install rules (cmake --install, and CPack's packages): what an integrator
# takes, as one folder that works where it is put. Every build installs the
# plug-in module, the headers a host or another plug-in compiles against
# and the documents; a Windows build adds the module's .def and import
# library; a build with the tools adds explode-preview with the reference
# host's libraries, all in bin/ as the engine keeps its modules side by side
# (they find each other through the $ORIGIN rpath), and the examples.
# Rules name targets, not files, so they follow a target when it moves.
include_guard(GLOBAL)

if(KIV_MSVC_ABI)
  set(KIV_PACKAGE_FLAVOUR windows-x86-msvc)
elseif(WIN32)
  set(KIV_PACKAGE_FLAVOUR windows-x86-gnu)
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" KIV_PACKAGE_FLAVOUR)
endif()

# Stripping a DLL (the packages strip), binutils writes the time of day into
# its header unless SOURCE_DATE_EPOCH names one; 0 is what the linker wrote.
set(KIV_STRIPS_PE_HEADER OFF)
if(WIN32 AND NOT KIV_MSVC_ABI)
  set(KIV_STRIPS_PE_HEADER ON)
  install(CODE [[
    set(KIV_OUTER_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} 0)]])
endif()
install(TARGETS cusExplode LIBRARY DESTINATION bin RUNTIME DESTINATION bin)
if(KIV_STRIPS_PE_HEADER)
  install(CODE [[set(ENV{SOURCE_DATE_EPOCH} "${KIV_OUTER_EPOCH}")]])
endif()
# What a program linked against the Linux module needs (docs/integration.md,
# "Linux names"), beside it in bin/: the soname's link, which the loader
# finds through the program's rpath, and libcusExplode.so, which
# -lcusExplode finds at link time (there, the linker also finds the
# module's own libraries through its rpath $ORIGIN).
if(NOT WIN32)
  get_target_property(KIV_SONAME cusExplode KIV_SONAME)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
  file(CREATE_LINK ${KIV_SONAME} ${PROJECT_BINARY_DIR}/packaging/libcusExplode.so SYMBOLIC)
  install(FILES $<TARGET_FILE_DIR:cusExplode>/${KIV_SONAME}
    ${PROJECT_BINARY_DIR}/packaging/libcusExplode.so DESTINATION bin)
endif()

# The headers, under include/ by the paths they include each other with
# ("host/gvWorld.h", "code/_INCLUDE/kivQObjClass.h"): the host's interface,
# the framework's class interface, and the effect's record and export.
file(GLOB KIV_HOST_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/host/*.h)
install(FILES ${KIV_HOST_HEADERS} DESTINATION include/host)
install(FILES
  ${PROJECT_SOURCE_DIR}/code/_INCLUDE/kivQModule.h
  ${PROJECT_SOURCE_DIR}/code/_INCLUDE/kivQObjClass.h
  ${PROJECT_SOURCE_DIR}/code/_INCLUDE/kivText.h
  ${PROJECT_SOURCE_DIR}/code/_INCLUDE/kivTrackedMemory.h
  DESTINATION include/code/_INCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/code/customs/cusExplode/cusExplode.h
  DESTINATION include/code/customs/cusExplode)
install(FILES ${PROJECT_SOURCE_DIR}/math/kivVector.h ${PROJECT_SOURCE_DIR}/math/kivColor.h
  DESTINATION include/math)

# What another plug-in builds on besides the headers: the framework, its
# platform seam and the math toolkit as static libraries of this build's
# ABI, so that every function those headers declare links. (The module
# exports CreateObjClass alone.)
install(TARGETS kivFramework kivPlatform kivMath ARCHIVE DESTINATION lib)

# The documents: the integrator's README made for this package, and the
# project's licence, notices, changes and guides.
if(KIV_MSVC_ABI)
  set(KIV_PACKAGE_FOR "This package is for an engine built with Microsoft's compiler \
(Visual C++) for 32-bit Windows: the DLL's class interface follows the \
Microsoft C++ ABI. For a host built with mingw-w64 (GCC) take the \
`windows-x86-gnu` package instead.")
  set(KIV_PACKAGE_CONTENTS "\
| `bin/cusExplode.dll` | the plug-in; it imports from the engine's `gvsh.dll`, `gvModel.dll`, `gvKernel.dll`, `gvMemLeak.dll` and `gvWorld.dll`, and from `KERNEL32.dll` and `msvcrt.dll`; no Visual C++ runtime is needed |
| `lib/cusExplode.lib`, `lib/cusExplode.def` | its import library and export definition, for a host that links the DLL instead of loading it |
| `lib/kivFramework.lib`, `lib/kivPlatform.lib`, `lib/kivMath.lib` | the framework, its platform seam and the math toolkit as static libraries of this ABI: what the headers declare besides the DLL's export, for another plug-in |")
elseif(WIN32)
  set(KIV_PACKAGE_FOR "This package is for a host built with mingw-w64 (GCC) for 32-bit \
Windows: the DLL's class interface follows GCC's C++ ABI. An engine built with \
Microsoft's compiler (Visual C++) needs the `windows-x86-msvc` package.")
  set(KIV_PACKAGE_CONTENTS "\
| `bin/cusExplode.dll` | the plug-in; it imports from the engine's `gvsh.dll`, `gvModel.dll`, `gvKernel.dll`, `gvMemLeak.dll` and `gvWorld.dll`, and from `KERNEL32.dll` and `msvcrt.dll`; GCC's runtime is linked in |
| `lib/libcusExplode.dll.a`, `lib/cusExplode.def` | its import library and export definition, for a host that links the DLL instead of loading it |
| `lib/libkivFramework.a`, `lib/libkivPlatform.a`, `lib/libkivMath.a` | the framework, its platform seam and the math toolkit as static libraries of this ABI: what the headers declare besides the DLL's export, for another plug-in |")
else()
  set(KIV_PACKAGE_FOR "This package is the module for Linux with the reference host that \
stands in for the engine under the preview tool and the studio, to try the \
effect; it runs from wherever it is unpacked. A host of one's own drives the \
module with the stand-in engine modules of `sdk/` (`sdk/engine/StandIn.h`). The engine's 32-bit \
Windows takes the `windows-x86-msvc` package (or `windows-x86-gnu` for a \
host built with mingw-w64).")
  set(KIV_PACKAGE_CONTENTS "\
| `bin/cusExplode.so` | the plug-in module, the file a host loads; `bin/libcusExplode.so.${PROJECT_VERSION_MAJOR}` (its soname) and `bin/libcusExplode.so` (for `-lcusExplode`) are links to it, for a program linked against it |
| `bin/libgvsh.so`, `libgvModel.so`, `libgvKernel.so`, `libgvMemLeak.so`, `libgvWorld.so`, `librefCallLog.so`, `librefRender.so` | the reference host the tools run on: the five engine modules, their call log and software renderer. They export no `kivStandIn_*` function and have no header: a host of one's own takes the stand-ins of `sdk/` instead |
| `bin/explode-studio`, `share/explode-studio/web/` | a local web server to tune an effect live in the browser on the module: `bin/explode-studio --workspace examples fireball.txt`, then open the URL it prints (`docs/studio.md`). It needs the system's cpp-httplib 0.11 |
| `bin/explode-preview` | renders an effect file into a contact sheet and an animated GIF: `bin/explode-preview examples/fireball.txt`; `--help` lists its options. It needs the system's libpng 1.6, giflib 5 and tinyobjloader 2.0 (Debian's `libpng16-16`, `libgif7` and `libtinyobjloader2rc10`) |
| `examples/` | effect files for the preview |
| `lib/libkivFramework.a`, `lib/libkivPlatform.a`, `lib/libkivMath.a` | the framework, its platform seam and the math toolkit as static libraries: what the headers declare besides the module's export, for another plug-in |")
endif()
if(WIN32)
  set(KIV_PACKAGE_LOAD "// path: the full path of plugins/cusExplode.dll (GetFullPathNameW); the
// altered search path finds the DLL's imports in the plug-in folder too.
HMODULE module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
kivObjClass* explode = ((CreateObjClassFunction)GetProcAddress(module, \"CreateObjClass\"))();")
else()
  set(KIV_PACKAGE_LOAD "void* module = dlopen(\"bin/cusExplode.so\", RTLD_NOW | RTLD_LOCAL);
kivObjClass* explode = ((CreateObjClassFunction)dlsym(module, \"CreateObjClass\"))();")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/README.md.in
  ${PROJECT_BINARY_DIR}/packaging/README.md @ONLY)
install(FILES
  ${PROJECT_BINARY_DIR}/packaging/README.md
  ${PROJECT_SOURCE_DIR}/LICENSE
  ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.md
  ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION .)
install(FILES
  ${PROJECT_SOURCE_DIR}/docs/integration.md
  ${PROJECT_SOURCE_DIR}/docs/autosave.md
  DESTINATION docs)

# The sample host and the stand-in engine modules, as source an integrator
# builds against the package itself (docs/integration.md, "The sample host").
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sdk/ DESTINATION sdk PATTERN build-msvc.sh EXCLUDE)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/sdk/build-msvc.sh DESTINATION sdk)
# sdk/build-msvc.sh links without Visual C++'s libraries: the modules take
# the runtime pieces the plug-in itself is built with.
install(FILES
  ${PROJECT_SOURCE_DIR}/msvc/MsvcRuntime.cpp
  ${PROJECT_SOURCE_DIR}/msvc/MsvcRuntime.h
  ${PROJECT_SOURCE_DIR}/msvc/MsvcProgramEntry.c
  DESTINATION sdk/msvc)

# A Windows host may link the DLL instead of loading it: the exports as a
# .def file and the import library made from it, named as each toolchain
# names them. The package tests check that the DLL exports exactly these.
# The library is named relative to the folder it is made in: mingw's
# dlltool names its members and symbols after the path it is given.
if(WIN32)
  set(KIV_PLUGIN_DEF ${PROJECT_SOURCE_DIR}/packaging/cusExplode.def)
  if(KIV_MSVC_ABI)
    set(KIV_IMPORT_LIBRARY cusExplode.lib)
    set(KIV_IMPORT_COMMAND ${KIV_DLLTOOL} -m i386 -d ${KIV_PLUGIN_DEF} -l ${KIV_IMPORT_LIBRARY})
  else()
    set(KIV_IMPORT_LIBRARY libcusExplode.dll.a)
    find_program(KIV_MINGW_DLLTOOL NAMES ${KIV_MINGW_TRIPLE}-dlltool REQUIRED)
    set(KIV_IMPORT_COMMAND ${KIV_MINGW_DLLTOOL} -d ${KIV_PLUGIN_DEF} -D cusExplode.dll
      -l ${KIV_IMPORT_LIBRARY})
  endif()
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/${KIV_IMPORT_LIBRARY}
    COMMAND ${KIV_IMPORT_COMMAND}
    DEPENDS ${KIV_PLUGIN_DEF}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/packaging
    COMMENT "Import library of cusExplode.dll"
    VERBATIM)
  add_custom_target(kivPluginImportLibrary ALL
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/${KIV_IMPORT_LIBRARY})
  install(FILES ${KIV_PLUGIN_DEF} ${PROJECT_BINARY_DIR}/packaging/${KIV_IMPORT_LIBRARY}
    DESTINATION lib)
endif()

# For a host's build: a CMake package (find_package(cusExplode), the target
# cusExplode::cusExplode) and a pkg-config file, under lib/, finding the
# package from where they are. The version file takes a request of the same
# major version, and only from a build of this package's system and C++ ABI
# (the 32 or 64 bits it checks itself).
include(CMakePackageConfigHelpers)
if(KIV_MSVC_ABI)
  set(KIV_CONFIG_MODULE bin/cusExplode.dll)
  set(KIV_CONFIG_PROPERTY IMPORTED_IMPLIB)
  set(KIV_CONFIG_PROPERTY_VALUE "\${_cusExplode_prefix}/lib/cusExplode.lib")
  set(KIV_CONFIG_LINKS "through lib/cusExplode.lib")
  set(KIV_CONFIG_LINK_FOLDER lib)
  set(KIV_CONFIG_SUITS [[MSVC OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC" OR CMAKE_C_SIMULATE_ID STREQUAL "MSVC"]])
elseif(WIN32)
  set(KIV_CONFIG_MODULE bin/cusExplode.dll)
  set(KIV_CONFIG_PROPERTY IMPORTED_IMPLIB)
  set(KIV_CONFIG_PROPERTY_VALUE "\${_cusExplode_prefix}/lib/libcusExplode.dll.a")
  set(KIV_CONFIG_LINKS "through lib/libcusExplode.dll.a")
  set(KIV_CONFIG_LINK_FOLDER lib)
  set(KIV_CONFIG_SUITS MINGW)
else()
  get_target_property(KIV_SONAME cusExplode KIV_SONAME)
  set(KIV_CONFIG_MODULE bin/cusExplode.so)
  set(KIV_CONFIG_PROPERTY IMPORTED_SONAME)
  set(KIV_CONFIG_PROPERTY_VALUE ${KIV_SONAME})
  set(KIV_CONFIG_LINKS "bin/cusExplode.so, soname ${KIV_SONAME}")
  set(KIV_CONFIG_LINK_FOLDER bin)
  set(KIV_CONFIG_SUITS [[CMAKE_SYSTEM_NAME STREQUAL "Linux"]])
endif()
set(KIV_CONFIG_DIR ${PROJECT_BINARY_DIR}/packaging/cmake)
configure_file(${PROJECT_SOURCE_DIR}/packaging/cusExplodeConfig.cmake.in
  ${KIV_CONFIG_DIR}/cusExplodeConfig.cmake @ONLY)
write_basic_package_version_file(${KIV_CONFIG_DIR}/cusExplodeConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
file(APPEND ${KIV_CONFIG_DIR}/cusExplodeConfigVersion.cmake "
# The package's system and C++ ABI: ${KIV_PACKAGE_FLAVOUR}.
if(NOT (${KIV_CONFIG_SUITS}))
  set(PACKAGE_VERSION \"\${PACKAGE_VERSION} (${KIV_PACKAGE_FLAVOUR})\")
  set(PACKAGE_VERSION_UNSUITABLE TRUE)
endif()
")
install(FILES ${KIV_CONFIG_DIR}/cusExplodeConfig.cmake ${KIV_CONFIG_DIR}/cusExplodeConfigVersion.cmake
  DESTINATION lib/cmake/cusExplode)
configure_file(${PROJECT_SOURCE_DIR}/packaging/cusExplode.pc.in
  ${PROJECT_BINARY_DIR}/packaging/cusExplode.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/cusExplode.pc DESTINATION lib/pkgconfig)

# kiv_shared_dependencies(OUT TARGET): the project's shared libraries that
# TARGET links, directly or through static and interface libraries.
function(kiv_shared_dependencies out target)
  set(seen ${target})
  set(queue ${target})
  set(found)
  while(queue)
    list(POP_FRONT queue current)
    get_target_property(direct ${current} LINK_LIBRARIES)
    get_target_property(usage ${current} INTERFACE_LINK_LIBRARIES)
    foreach(library IN LISTS direct usage)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1" library "${library}")
      if(NOT TARGET "${library}")
        continue()
      endif()
      get_target_property(aliased ${library} ALIASED_TARGET)
      if(aliased)
        set(library ${aliased})
      endif()
      get_target_property(imported ${library} IMPORTED)
      if(imported OR library IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${library})
      list(APPEND queue ${library})
      get_target_property(type ${library} TYPE)
      if(type STREQUAL "SHARED_LIBRARY")
        list(APPEND found ${library})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

if(KIV_BUILD_TOOLS AND NOT WIN32)
  kiv_shared_dependencies(KIV_TOOL_LIBRARIES explode-preview)
  kiv_shared_dependencies(KIV_STUDIO_LIBRARIES explode-studio)
  list(APPEND KIV_TOOL_LIBRARIES ${KIV_STUDIO_LIBRARIES})
  list(REMOVE_DUPLICATES KIV_TOOL_LIBRARIES)
  install(TARGETS explode-preview explode-studio ${KIV_TOOL_LIBRARIES}
    RUNTIME DESTINATION bin LIBRARY DESTINATION bin)
  # The studio's page, where explode-studio looks for it: ../share beside bin/.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/tools/explode-studio/web/
    DESTINATION share/explode-studio/web)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/studio.md DESTINATION docs)
  file(GLOB KIV_EXAMPLES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.txt)
  install(FILES ${KIV_EXAMPLES} DESTINATION examples)
endif()

# The Windows tools' package (cusExplode-<version>-windows-x86-tools, made
# by `./run package` from the component windows-tools): explode-preview.exe
# and, in a build that has it, explode-studio.exe with its page, where it
# looks for it (share/explode-studio/web beside bin/), with the very DLL of
# this build's package and the reference host's DLLs beside them, the
# examples and the guides. A package of its own, out of the default install
# and so out of the DLL's package: an integrator copying that package's bin/
# into an engine must not carry stand-ins for the engine's own modules along.
if(KIV_BUILD_TOOLS AND WIN32 AND NOT KIV_MSVC_ABI)
  set(KIV_TOOLS_COMPONENT COMPONENT windows-tools EXCLUDE_FROM_ALL)
  set(KIV_WINDOWS_TOOLS explode-preview)
  if(TARGET explode-studio)
    list(APPEND KIV_WINDOWS_TOOLS explode-studio)
  endif()
  set(KIV_TOOL_LIBRARIES)
  foreach(tool ${KIV_WINDOWS_TOOLS})
    kiv_shared_dependencies(KIV_LIBRARIES_OF_TOOL ${tool})
    list(APPEND KIV_TOOL_LIBRARIES ${KIV_LIBRARIES_OF_TOOL})
  endforeach()
  list(REMOVE_DUPLICATES KIV_TOOL_LIBRARIES)
  install(CODE [[
    set(KIV_OUTER_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} 0)]] ${KIV_TOOLS_COMPONENT})
  install(TARGETS ${KIV_WINDOWS_TOOLS} cusExplode ${KIV_TOOL_LIBRARIES}
    RUNTIME DESTINATION bin ${KIV_TOOLS_COMPONENT} LIBRARY DESTINATION bin ${KIV_TOOLS_COMPONENT})
  install(CODE [[set(ENV{SOURCE_DATE_EPOCH} "${KIV_OUTER_EPOCH}")]] ${KIV_TOOLS_COMPONENT})
  file(GLOB KIV_EXAMPLES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.txt)
  install(FILES ${KIV_EXAMPLES} DESTINATION examples ${KIV_TOOLS_COMPONENT})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/preview.md DESTINATION docs ${KIV_TOOLS_COMPONENT})
  # The package's README names the studio's files only when they are in it.
  set(KIV_TOOLS_STUDIO_ROWS "")
  set(KIV_TOOLS_STUDIO_START "")
  if(TARGET explode-studio)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/tools/explode-studio/web/
      DESTINATION share/explode-studio/web ${KIV_TOOLS_COMPONENT})
    install(FILES ${PROJECT_SOURCE_DIR}/docs/studio.md DESTINATION docs ${KIV_TOOLS_COMPONENT})
    set(KIV_TOOLS_STUDIO_ROWS "
| `bin/explode-studio.exe`, `share/explode-studio/web/` | the studio: a local web server to tune an effect live in the browser on the plug-in (`docs/studio.md`) |
| `docs/studio.md` | the studio's guide |")
    set(KIV_TOOLS_STUDIO_START "

To tune an effect live in the browser, double-click
`bin\\explode-studio.exe`: it opens the studio in the default browser, on a
workspace of its own, `Documents\\cusExplode Studio`, which it fills with
the examples the first time. Its window shows the address; close the
window to stop the studio (`docs/studio.md`, \"On Windows\").")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows-tools.md.in
    ${PROJECT_BINARY_DIR}/packaging/tools/README.md @ONLY)
  install(FILES
    ${PROJECT_BINARY_DIR}/packaging/tools/README.md
    ${PROJECT_SOURCE_DIR}/LICENSE
    ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.md
    ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    DESTINATION . ${KIV_TOOLS_COMPONENT})
endif()
