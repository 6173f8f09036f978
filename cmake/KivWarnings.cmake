# Warning flags for every target of the project.
add_library(kivWarnings INTERFACE)
target_compile_options(kivWarnings INTERFACE -Wall -Wextra)
if(KIV_WERROR)
  target_compile_options(kivWarnings INTERFACE -Werror)
endif()
