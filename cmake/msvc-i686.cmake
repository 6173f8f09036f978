# Cross build of the plug-in for the Microsoft C++ ABI on 32-bit Windows,
# the ABI of an engine built with Microsoft's compiler: clang and lld-link,
# without the Windows SDK or any Microsoft library. The C declarations come
# from mingw-w64's headers; the import libraries and the few runtime pieces
# a module needs are the project's own (msvc/).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

# The top-level CMakeLists.txt builds the project in msvc/ for this ABI.
set(KIV_MSVC_ABI ON)

set(KIV_MSVC_TRIPLE i686-pc-windows-msvc)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${KIV_MSVC_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${KIV_MSVC_TRIPLE})
# The version resource is compiled by LLVM's resource compiler (llvm, one of
# this build's packages), which writes the .res files lld-link takes.
set(CMAKE_RC_COMPILER llvm-rc)

# There is no C library to link a probe program against.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(KIV_MINGW_INCLUDE /usr/share/mingw-w64/include CACHE PATH "mingw-w64's C and Windows headers")

# mingw-w64's headers take the compiler for a GNU one only with _X86_ and a
# GNU version; C99 printf then comes from msvc/MsvcRuntime.cpp, not from
# mingw's own library, and the headers' inline math helpers (which call
# functions msvcrt.dll lacks) stay out. SSE2 is Microsoft's default since
# 2012; sqrt without errno is an instruction, as with Microsoft's compiler.
set(KIV_MSVC_COMPILE_FLAGS
  "-D_X86_=1 -fgnuc-version=4.2.1 -D__USE_MINGW_ANSI_STDIO=0 -D__CRT__NO_INLINE -isystem ${KIV_MINGW_INCLUDE} -msse2 -fno-math-errno")
set(CMAKE_C_FLAGS_INIT "${KIV_MSVC_COMPILE_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${KIV_MSVC_COMPILE_FLAGS}")

# No Microsoft runtime library is named in the objects or linked by
# default: every module names its import libraries itself.
set(CMAKE_MSVC_RUNTIME_LIBRARY "")
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every C module")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every C++ module")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-Xlinker /nodefaultlib")
endforeach()
