# What CHANGELOG.md says about a release, for the release check of
# cmake/KivVersion.cmake (and its test, tests/package/changelog-check.cmake).
include_guard(GLOBAL)

# kiv_changelog_release_problem(OUT FILE VERSION): empty when the changelog
# FILE is ready for the release VERSION: nothing but headings under
# [Unreleased], and a section "## [VERSION] - YYYY-MM-DD". Otherwise OUT
# says what is wrong.
function(kiv_changelog_release_problem out file version)
  set(${out} "" PARENT_SCOPE)
  if(NOT EXISTS "${file}")
    set(${out} "there is no ${file}" PARENT_SCOPE)
    return()
  endif()
  file(READ "${file}" text)
  set(text "\n${text}")
  string(FIND "${text}" "\n## [Unreleased]" start)
  if(start GREATER_EQUAL 0)
    string(SUBSTRING "${text}" ${start} -1 unreleased)
    string(LENGTH "\n## [Unreleased]" skip)
    string(SUBSTRING "${unreleased}" ${skip} -1 unreleased)
    string(FIND "${unreleased}" "\n## " end)
    if(end GREATER_EQUAL 0)
      string(SUBSTRING "${unreleased}" 0 ${end} unreleased)
    endif()
    # The empty section's own headings (### Added, ...) are no entries.
    string(REGEX REPLACE "\n###[^\n]*" "" entries "${unreleased}")
    string(STRIP "${entries}" entries)
    if(NOT entries STREQUAL "")
      set(${out} "[Unreleased] in ${file} holds entries: move them into the section of ${version}"
        PARENT_SCOPE)
      return()
    endif()
  endif()
  string(REPLACE "." "\\." pattern "${version}")
  if(NOT text MATCHES "\n## \\[${pattern}\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\n")
    set(${out} "${file} has no section \"## [${version}] - YYYY-MM-DD\"" PARENT_SCOPE)
  endif()
endfunction()
