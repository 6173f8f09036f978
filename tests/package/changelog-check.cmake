# The release check of the changelog (cmake/KivChangelog.cmake) on small
# changelogs: which may be released as 1.1.0, and what is said of the rest.
# Usage: cmake -DWORK=DIR -P tests/package/changelog-check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/KivChangelog.cmake)

cmake_policy(SET CMP0007 NEW)
set(released "## [1.1.0] - 2026-12-18\n\n### Added\n\n- The studio.\n")

# check(NAME TEXT EXPECTED): the changelog TEXT (after its title) is ready
# for the release when EXPECTED is empty, else refused with a problem that
# holds EXPECTED.
function(check name text expected)
  file(WRITE ${WORK}/CHANGELOG.md "# Changelog\n\nIntroduction.\n\n${text}")
  kiv_changelog_release_problem(problem ${WORK}/CHANGELOG.md 1.1.0)
  if(expected STREQUAL "" AND NOT problem STREQUAL "")
    message(SEND_ERROR "${name}: refused: ${problem}")
  elseif(NOT expected STREQUAL "" AND NOT problem MATCHES "${expected}")
    message(SEND_ERROR "${name}: expected a problem with '${expected}', got '${problem}'")
  endif()
endfunction()

check("empty unreleased" "## [Unreleased]\n\n${released}" "")
check("only headings left" "## [Unreleased]\n\n### Added\n\n### Fixed\n\n${released}" "")
check("no unreleased section" "${released}" "")
check("an entry left" "## [Unreleased]\n\n### Added\n\n- A flag.\n\n${released}" "holds entries")
check("prose left" "## [Unreleased]\n\nSomething pending.\n${released}" "holds entries")
check("an entry in the last section" "## [Unreleased]\n\n- A flag.\n" "holds entries")
check("no section of the version" "## [Unreleased]\n\n## [1.0.0] - 2026-12-01\n" "no section")
check("a section without a date" "## [Unreleased]\n\n## [1.1.0]\n\n- The studio.\n" "no section")
check("another version's section" "## [Unreleased]\n\n## [1.1.01] - 2026-12-18\n" "no section")
