# AddressSanitizer and UndefinedBehaviorSanitizer for everything built. GCC's
# "undefined" leaves out the two float checks, so they are named; any report
# stops the program. The asan preset builds at -O1 with line tables only
# (-g1), as the sanitizers advise: reports still name each frame's file and
# line, and the build takes under half the time it took at -O2 -g.
set(KIV_SANITIZE_FLAGS
  -fsanitize=address,undefined,float-cast-overflow,float-divide-by-zero
  -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_compile_options(${KIV_SANITIZE_FLAGS})
add_link_options(${KIV_SANITIZE_FLAGS})
