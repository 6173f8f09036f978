# The project's version, project(VERSION), as the builds hand it on: a
# generated header for the tools (the kivVersion target), and for the plug-in
# module a Windows version resource or an ELF soname.
configure_file(${PROJECT_SOURCE_DIR}/packaging/kivVersion.h.in
  ${PROJECT_BINARY_DIR}/generated/kivVersion.h @ONLY)
add_library(kivVersion INTERFACE)
target_include_directories(kivVersion INTERFACE ${PROJECT_BINARY_DIR}/generated)

if(WIN32)
  enable_language(RC)
endif()

# kiv_version_plugin(TARGET DESCRIPTION): the plug-in module TARGET carries
# the version: on Windows as a version resource (file and product version,
# DESCRIPTION) and the image version, elsewhere as the soname
# cusExplode.so.<major>. The file keeps its plain name, the one hosts load it by.
function(kiv_version_plugin target description)
  # The image version of the PE header, major.minor; no effect on a module elsewhere.
  set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  if(WIN32)
    set(KIV_RESOURCE_FILE ${target}.dll)
    set(KIV_RESOURCE_DESCRIPTION "${description}")
    set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/version.rc.in ${resource} @ONLY)
    target_sources(${target} PRIVATE ${resource})
  else()
    target_link_options(${target} PRIVATE
      LINKER:-soname,${target}${CMAKE_SHARED_MODULE_SUFFIX}.${PROJECT_VERSION_MAJOR})
  endif()
endfunction()
