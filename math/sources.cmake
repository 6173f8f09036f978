# The math toolkit's sources, for every build of the plug-in: this folder's
# CMakeLists.txt and the Microsoft C++ ABI build (msvc/).
# The colour operations and the smaller vector ones are inline in their headers.
set(KIV_MATH_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/kivVector.cpp)
