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
  # The unit and whole-program tests on the virtual device, as on Linux, but
  # those that need a POSIX part: file-size limits (setrlimit), flock and
  # named pipes, the POSIX durable file, the POSIX devices' waits, and
  # terminfo entries (a Windows build reads none).
  set(posix_only "application_file_test|request_file_test|request_kept_test|durable_file_test|idle_end_test|link_device_test|terminal_caps_test")
  function(add_windows_test_area name dir)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/(${posix_only})\\.cpp$")
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARGN} test_support GTest::gtest GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
      TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data" ART_DIR="${CMAKE_SOURCE_DIR}/art")
    # mingw-w64's libstdc++ 12 refuses copy_file(overwrite_existing) onto a
    # file that is there, which this test does for each of its cases.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300
                         TEST_FILTER "-AppgenTest.RealArtsSauceRecordsAreRead")
  endfunction()
  add_windows_test_area(console_tests tests/unit console_internals)
  add_windows_test_area(appgen_tests tests/appgen appgen_lib)
  add_windows_test_area(reqgen_tests tests/reqgen reqgen_lib)
  add_windows_test_area(sweep_tests tests/sweep appgen_lib reqgen_lib)
  # How closely the console device's pauses keep time (bench/win_pacing.cpp).
  add_executable(bench_win_pacing bench/win_pacing.cpp)
  target_link_libraries(bench_win_pacing PRIVATE console)
endif()
