# The math toolkit's sources, for every build of the plug-in: this folder's
# CMakeLists.txt and the Microsoft C++ ABI build (msvc/).
set(KIV_MATH_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/kivVector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kivColor.cpp)
