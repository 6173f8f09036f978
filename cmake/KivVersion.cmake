# The project's version, project(VERSION), as the builds hand it on: a
# generated header for the tools (the kivVersion target), and for the plug-in
# module a Windows version resource or an ELF soname.
#
# What a build says it is, KIV_VERSION_TEXT: a release build (KIV_RELEASE)
# is the project's version, and is refused unless CHANGELOG.md has that
# version's section and nothing under [Unreleased]; any other build is the
# version in the making, from the commit it was built from:
# 1.1.0-dev+<commit> (1.1.0-dev outside a git checkout). The text names the
# packages, fills the version resource's strings (whose numbers stay
# major.minor.patch.0, marked prerelease) and is what the tools' --version
# prints. A new commit configures the build again, so the text follows it.
include(${CMAKE_CURRENT_LIST_DIR}/KivChangelog.cmake)
option(KIV_RELEASE "A release build: the plain version, refused while CHANGELOG.md's [Unreleased] holds entries" OFF)
if(KIV_RELEASE)
  kiv_changelog_release_problem(KIV_RELEASE_PROBLEM ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_VERSION})
  if(KIV_RELEASE_PROBLEM)
    message(FATAL_ERROR "no release of ${PROJECT_VERSION}: ${KIV_RELEASE_PROBLEM}")
  endif()
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
  set(KIV_VERSION_TEXT ${PROJECT_VERSION})
  set(KIV_VERSION_FLAGS 0x0)
  set(KIV_VERSION_PRERELEASE 0)
else()
  set(KIV_VERSION_TEXT ${PROJECT_VERSION}-dev)
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} rev-parse --short=12 HEAD
    OUTPUT_VARIABLE KIV_COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND KIV_COMMIT MATCHES "^[0-9a-f]+$")
    string(APPEND KIV_VERSION_TEXT +${KIV_COMMIT})
    # HEAD's log gains a line at every commit and checkout.
    execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} rev-parse --path-format=absolute
      --git-path logs/HEAD
      OUTPUT_VARIABLE KIV_HEAD_LOG OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(EXISTS "${KIV_HEAD_LOG}")
      set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${KIV_HEAD_LOG})
    endif()
  endif()
  set(KIV_VERSION_FLAGS "0x2  // VS_FF_PRERELEASE")
  set(KIV_VERSION_PRERELEASE 1)
endif()
# For the package tests, which name and check a package by it.
set(KIV_VERSION_TEXT ${KIV_VERSION_TEXT} CACHE INTERNAL "The version this build says it is")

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
# lib<TARGET>.so.<major>. The file keeps its plain name, the one hosts load
# it by; beside it a link of the soname's name leads to it, for a program
# linked against the module (docs/integration.md, "Linux names").
function(kiv_version_plugin target description)
  # The image version of the PE header, major.minor; no effect on a module elsewhere.
  set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  if(WIN32)
    set(KIV_RESOURCE_FILE ${target}.dll)
    set(KIV_RESOURCE_DESCRIPTION "${description}")
    set(KIV_RESOURCE_FLAGS "${KIV_VERSION_FLAGS}")
    set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/version.rc.in ${resource} @ONLY)
    target_sources(${target} PRIVATE ${resource})
  else()
    set(soname lib${target}.so.${PROJECT_VERSION_MAJOR})
    target_link_options(${target} PRIVATE LINKER:-soname,${soname})
    get_target_property(folder ${target} LIBRARY_OUTPUT_DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${target}${CMAKE_SHARED_MODULE_SUFFIX} ${folder}/${soname} SYMBOLIC)
    set_property(TARGET ${target} PROPERTY KIV_SONAME ${soname})
  endif()
endfunction()
