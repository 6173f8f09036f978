# The explosion effect's sources, for every build of the plug-in: this
# folder's CMakeLists.txt and the Microsoft C++ ABI build (msvc/).
set(KIV_EFFECT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/cusExplode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExplodeSpawn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExplodeLifetime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExplodeRender.cpp)
