# AddressSanitizer and UndefinedBehaviorSanitizer for everything built. GCC's
# "undefined" leaves out the two float checks, so they are named; any report
# stops the program.
set(KIV_SANITIZE_FLAGS
  -fsanitize=address,undefined,float-cast-overflow,float-divide-by-zero
  -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_compile_options(${KIV_SANITIZE_FLAGS})
add_link_options(${KIV_SANITIZE_FLAGS})
