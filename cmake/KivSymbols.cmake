# The plug-in module's symbols, apart from the module: its debug information
# and its link map, installed as the component `symbols` (outside the
# package; cmake/KivPackageArchive.cmake writes them as the package's
# -symbols archive). The package's module is stripped and points at them:
# the Linux module and the GCC-ABI DLL by a .gnu_debuglink to
# <module>.debug beside it (the Linux one also by its build id), the
# Microsoft-ABI DLL by the name of its PDB.
include_guard(GLOBAL)

# kiv_debug_info(TARGET): TARGET, or the code that links it when it is an
# interface library, is compiled with debug information (which changes no
# generated code), its files named below /cusExplode for the source tree and
# /cusExplode/build for the build tree, so no folder of the build machine
# reaches the symbols. (The later map wins with GCC, the longer with clang.)
function(kiv_debug_info target)
  get_target_property(type ${target} TYPE)
  set(scope PRIVATE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  endif()
  target_compile_options(${target} ${scope} -g
    -fdebug-prefix-map=${PROJECT_SOURCE_DIR}=/cusExplode
    -fdebug-prefix-map=${PROJECT_BINARY_DIR}=/cusExplode/build)
endfunction()

# kiv_plugin_symbols(TARGET): TARGET's link map and, with GNU tools, its
# debug information moved into TARGET's file name + .debug, which the
# module then names; with lld-link a PDB that the DLL names without a
# folder. Call it where TARGET is made.
function(kiv_plugin_symbols target)
  set(module $<TARGET_FILE:${target}>)
  set(folder $<TARGET_FILE_DIR:${target}>)
  if(KIV_MSVC_ABI)
    # /DEBUG alone would turn off the removal and folding of unused code.
    target_link_options(${target} PRIVATE LINKER:/DEBUG LINKER:/OPT:REF LINKER:/OPT:ICF
      LINKER:/PDB:${folder}/${target}.pdb LINKER:/PDBALTPATH:%_PDB%
      LINKER:/MAP:${folder}/${target}.map)
    set(files ${folder}/${target}.pdb ${folder}/${target}.map)
  else()
    target_link_options(${target} PRIVATE LINKER:-Map=${module}.map)
    # binutils writes the time of day into a DLL's header it rewrites,
    # unless SOURCE_DATE_EPOCH names one; 0 is what the linker wrote.
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
        ${CMAKE_OBJCOPY} --only-keep-debug ${module} ${module}.debug
      COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
        ${CMAKE_OBJCOPY} --add-gnu-debuglink=${module}.debug ${module}
      VERBATIM)
    set(files ${module}.debug ${module}.map)
  endif()
  install(FILES ${files} DESTINATION bin COMPONENT symbols EXCLUDE_FROM_ALL)
endfunction()
