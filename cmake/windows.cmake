# The native Windows build, cross-built with cmake/x86_64-w64-mingw32.cmake
# and tested under an emulator (CMAKE_CROSSCOMPILING_EMULATOR). The layers
# above the host are the same sources as on Linux; the host is the one in
# src/platform/win32/.
file(GLOB ZANDREL_CORE_SOURCES CONFIGURE_DEPENDS
  src/base/*.cpp src/fileio/*.cpp src/config/*.cpp src/listing/*.cpp
  src/messages/*.cpp src/platform/directory_index.cpp src/platform/drives.cpp
  src/platform/win32/*.cpp)
add_library(zandrel_core STATIC ${ZANDREL_CORE_SOURCES})
target_include_directories(zandrel_core PUBLIC src)
target_compile_definitions(zandrel_core PUBLIC
  ZANDREL_VERSION="${PROJECT_VERSION}" WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)

if(ZANDREL_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)

  # A second Windows process that holds a file open with a share mode or a
  # lock, for as long as its standard input stays open.
  add_executable(win32_share_holder tests/support/win32/win32_share_holder.cpp)
  target_compile_definitions(win32_share_holder PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
  target_link_options(win32_share_holder PRIVATE -municode)

  # The tests that need no Linux-only facility, and those of the Windows host.
  add_executable(zandrel_tests
    tests/fileio/file_names_test.cpp
    tests/platform/win32/win32_host_files_test.cpp
    tests/support/win32/win32_temp_tree.cpp
    tests/support/win32/win32_share_holder_process.cpp)
  target_include_directories(zandrel_tests PRIVATE tests)
  target_link_libraries(zandrel_tests PRIVATE zandrel_core GTest::gtest GTest::gtest_main)
  add_dependencies(zandrel_tests win32_share_holder)
  # The helper is looked for beside the test program.
  set_target_properties(zandrel_tests win32_share_holder PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

  # Discovered when the tests run, through the emulator, not at build time.
  gtest_discover_tests(zandrel_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 300)
endif()
