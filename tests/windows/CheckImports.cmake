# Lists every library that a DLL or program in FOLDER imports (objdump -p)
# and fails on any that is neither built here nor one of the system's:
# KERNEL32.dll, msvcrt.dll and the api-ms-win-crt-* sets, and for the
# programs (the tools) also the shell's, sockets', security services' and COM's
# DLLs that every Windows has. Names are compared without regard to case, as
# Windows does.
# Usage: cmake -DOBJDUMP=<objdump> -DFOLDER=<folder> -P CheckImports.cmake
cmake_minimum_required(VERSION 3.25)

file(GLOB binaries ${FOLDER}/*.dll ${FOLDER}/*.exe)
if(NOT binaries)
  message(FATAL_ERROR "no DLL or program in ${FOLDER}")
endif()

set(own)
foreach(binary ${binaries})
  get_filename_component(name ${binary} NAME)
  string(TOLOWER ${name} name)
  list(APPEND own ${name})
endforeach()

set(problems)
foreach(binary ${binaries})
  get_filename_component(name ${binary} NAME)
  execute_process(COMMAND ${OBJDUMP} -p ${binary}
    OUTPUT_VARIABLE dump RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    list(APPEND problems "${name}: objdump failed: ${errors}")
    continue()
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
  foreach(line ${lines})
    string(REPLACE "DLL Name: " "" library "${line}")
    string(STRIP "${library}" library)
    string(TOLOWER "${library}" lower)
    set(system "^(kernel32|msvcrt)\\.dll$")
    if(name MATCHES "\\.exe$")
      set(system "^(kernel32|msvcrt|shell32|ws2_32|advapi32|user32|ole32)\\.dll$")
    endif()
    # ntdll.dll, beneath kernel32 in every Windows: the studio opens its
    # workspace files through it.
    if(name MATCHES "\\.exe$")
      set(system "${system}|^ntdll\\.dll$")
    endif()
    if(NOT lower IN_LIST own AND NOT lower MATCHES "${system}"
        AND NOT lower MATCHES "^api-ms-win-crt-")
      list(APPEND problems "${name} needs ${library}")
    endif()
  endforeach()
endforeach()

list(LENGTH binaries count)
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "libraries a Windows machine does not have:\n  ${text}")
endif()
message(STATUS "${count} DLLs and programs need only their own and the system's libraries")
