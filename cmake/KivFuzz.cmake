# The fuzzing build (clang): everything is compiled with coverage for
# libFuzzer and with AddressSanitizer and UndefinedBehaviorSanitizer; only
# the fuzz targets link libFuzzer's driver. Any report stops the run.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "KIV_BUILD_FUZZ needs clang (libFuzzer); configure with the fuzz preset")
endif()
set(KIV_FUZZ_SANITIZE_FLAGS
  -fsanitize=address,undefined,float-cast-overflow,float-divide-by-zero
  -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_compile_options(-fsanitize=fuzzer-no-link ${KIV_FUZZ_SANITIZE_FLAGS})
add_link_options(${KIV_FUZZ_SANITIZE_FLAGS})
