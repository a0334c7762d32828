# The Windows build (cross-built with cmake/mingw-w64-x86_64.cmake): appgen
# and reqgen on the console device, their tests that run under Windows (or
# wine), and a zip for Windows users. Included by the top CMakeLists.txt in
# place of the POSIX parts (the launcher, the web front, the Debian package
# and the tests that need a pseudo-terminal).

# A zip that unpacks into one folder: the two programs, the sample screen
# files beside them (where both programs look for them) and a README.
install(TARGETS appgen reqgen RUNTIME DESTINATION .)
install(FILES art/intro.ans art/close.ans DESTINATION .)
install(FILES packaging/windows/README.txt LICENSE DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vexl)
set(CPACK_PACKAGE_VENDOR "the VExL developers")
set(CPACK_PACKAGE_FILE_NAME "vexl-${PROJECT_VERSION}-windows-x86_64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

if(BUILD_TESTING)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_library(test_support STATIC tests/support/scratch_dir.cpp)
  target_include_directories(test_support PUBLIC tests/support)
  target_link_libraries(test_support PUBLIC GTest::gtest)
  add_subdirectory(tests/win)
  # How closely the console device's pauses keep time (bench/win_pacing.cpp).
  add_executable(bench_win_pacing bench/win_pacing.cpp)
  target_link_libraries(bench_win_pacing PRIVATE console)
endif()
