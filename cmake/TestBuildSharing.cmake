# What every test program of a tree shares, applied after the test areas are defined so
# that each area's CMakeLists.txt stays a plain list of its sources and tests.
#
# voxthin_share_test_builds(AREA...)
# - GoogleTest's header is precompiled once per tree and reused by every program that
#   links GoogleTest and compiles with the same options (a header compiled
#   with other options, -O2 for one, would be refused).
function(voxthin_share_test_builds)
  set(pch_source ${CMAKE_CURRENT_BINARY_DIR}/gtest_pch.cpp)
  file(CONFIGURE OUTPUT ${pch_source} CONTENT "// Carries GoogleTest's precompiled header.\n")
  add_library(voxthin_gtest_pch OBJECT ${pch_source})
  target_link_libraries(voxthin_gtest_pch PRIVATE GTest::gtest)
  target_precompile_headers(voxthin_gtest_pch PRIVATE <gtest/gtest.h>)
  get_target_property(pch_options voxthin_gtest_pch COMPILE_OPTIONS)

  foreach(area ${ARGN})
    get_property(targets DIRECTORY ${area} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(libraries ${target} LINK_LIBRARIES)
      get_target_property(options ${target} COMPILE_OPTIONS)
      if(options STREQUAL pch_options
         AND ("GTest::gtest_main" IN_LIST libraries OR "GTest::gtest" IN_LIST libraries))
        target_precompile_headers(${target} REUSE_FROM voxthin_gtest_pch)
      endif()
    endforeach()
  endforeach()
endfunction()
