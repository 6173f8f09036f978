# Writes the archives of a package from the tree CPack staged (CPack's External
# generator runs this script; cmake/KivPackage.cmake sets it up). CPack's own
# archive generators take the files in the order the file system lists them,
# and their times, owners and modes from the disk, which differ between
# machines and checkouts. Here every entry has the same time, owner 0,
# a mode of 755 (folders, programs) or 644, and the entries are sorted, so
# the same commit gives the same bytes.
#
# The time is SOURCE_DATE_EPOCH when it is set, else the commit time of the
# source tree's HEAD.
set(name ${CPACK_PACKAGE_FILE_NAME})
set(top ${CPACK_TOPLEVEL_DIRECTORY})
if(NOT IS_DIRECTORY "${top}/${name}")
  message(FATAL_ERROR "no staged tree at ${top}/${name}")
endif()

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  execute_process(COMMAND git -C "${CPACK_KIV_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "set SOURCE_DATE_EPOCH: ${CPACK_KIV_SOURCE_DIR} has no commit to take the time from")
  endif()
endif()

# write_archive(STAGE ARCHIVE): the folder STAGE/${name} as ARCHIVE.
function(write_archive stage archive)
  # run(COMMAND...): runs in STAGE and stops on failure.
  macro(run)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${stage} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "failed (${status}): ${ARGN}")
    endif()
  endmacro()
  run(chmod -R u+rwX,go+rX,go-w ${name})
  run(find ${name} -exec touch -h -d @${epoch} {} +)

  file(REMOVE ${archive})
  if(CPACK_KIV_ARCHIVE_FORMAT STREQUAL "zip")
    # Files only, sorted byte by byte; no extra fields (owners, Unix times):
    # zip keeps the local time of day, so the zone is fixed too.
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${stage} ${stage}/${name}/*)
    list(SORT files)
    list(JOIN files "\n" listing)
    file(WRITE ${stage}/${name}.files "${listing}\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 zip -X -D -9 -q ${archive} -@
      INPUT_FILE ${stage}/${name}.files WORKING_DIRECTORY ${stage} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "zip failed (${status})")
    endif()
  elseif(CPACK_KIV_ARCHIVE_FORMAT STREQUAL "tar.gz")
    # gzip without the name and time of its input.
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C tar --create --format=gnu --sort=name
        --mtime=@${epoch} --owner=0 --group=0 --numeric-owner --file=- ${name}
      COMMAND gzip -9 -n
      OUTPUT_FILE ${archive} WORKING_DIRECTORY ${stage} RESULTS_VARIABLE statuses)
    if(NOT statuses STREQUAL "0;0")
      message(FATAL_ERROR "tar or gzip failed (${statuses})")
    endif()
  else()
    message(FATAL_ERROR "unknown archive format ${CPACK_KIV_ARCHIVE_FORMAT}")
  endif()
endfunction()

# The package, and its symbols (the install component `symbols`,
# cmake/KivSymbols.cmake) as <name>-symbols under the same top folder, so
# that both unpacked into one place put each symbol file beside its module.
# CPACK_KIV_SYMBOLS OFF: the package alone (the Windows tools', whose
# module's symbols are the gnu package's).
set(archive ${top}/${name}.${CPACK_KIV_ARCHIVE_FORMAT})
write_archive(${top} ${archive})
if(CPACK_KIV_SYMBOLS STREQUAL "OFF")
  return()
endif()
set(symbols ${top}/symbols)
file(REMOVE_RECURSE ${symbols})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${CPACK_KIV_BUILD_DIR} --component symbols
  --prefix ${symbols}/${name} OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the symbols did not install (${status})")
endif()
set(symbols_archive ${top}/${name}-symbols.${CPACK_KIV_ARCHIVE_FORMAT})
write_archive(${symbols} ${symbols_archive})
set(CPACK_EXTERNAL_BUILT_PACKAGES ${archive} ${symbols_archive})
