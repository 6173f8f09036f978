# The framework's sources, for every build of the plug-in: this folder's
# CMakeLists.txt and the Microsoft C++ ABI build (msvc/).
set(KIV_FRAMEWORK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/kivText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kivTrackedMemory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kivParam.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kivModuleClass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kivModuleFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kivQObjClass.cpp)
# The platform seam, one source per system.
set(KIV_PLATFORM_WIN32_SOURCE ${CMAKE_CURRENT_LIST_DIR}/kivPlatformWin32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kivStreamCopy.cpp ${CMAKE_CURRENT_LIST_DIR}/kivTemporaryName.cpp)
set(KIV_PLATFORM_POSIX_SOURCE ${CMAKE_CURRENT_LIST_DIR}/kivPlatformPosix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kivStreamCopy.cpp ${CMAKE_CURRENT_LIST_DIR}/kivTemporaryName.cpp)
