# Flags for the plug-in's own code (framework, math, effect): nothing that
# needs a C++ runtime library, and nothing exported but what is marked.
add_library(kivPluginFlags INTERFACE)
target_compile_options(kivPluginFlags INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>
  -fvisibility=hidden
  $<$<COMPILE_LANGUAGE:CXX>:-fvisibility-inlines-hidden>)
target_link_libraries(kivPluginFlags INTERFACE kivWarnings)
include(${CMAKE_CURRENT_LIST_DIR}/KivSymbols.cmake)
kiv_debug_info(kivPluginFlags)
