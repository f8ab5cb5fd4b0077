# Helpers that keep the top-level build file short. A game module is a folder of
# src/ compiled as an object library; its tests live in the same-named folder of tests/.

set(GD_ALL_MODULES "" CACHE INTERNAL "")

function(gd_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX ".*/src/app/main\\.cpp$")
  set(GD_ALL_MODULES ${GD_ALL_MODULES} ${name} CACHE INTERNAL "")
  set(GD_DEPS_${name} ${M_DEPS} CACHE INTERNAL "")
  if(srcs)
    add_library(gd_${name} OBJECT ${srcs})
    target_link_libraries(gd_${name} PUBLIC gd_platform)
    set(GD_HAS_${name} ON CACHE INTERNAL "")
  else()
    set(GD_HAS_${name} OFF CACHE INTERNAL "")
  endif()
endfunction()

# The objects a target needs to link module `name`: its own and those of its dependencies.
function(gd_module_objects out name)
  set(objs "")
  foreach(m ${name} ${GD_DEPS_${name}})
    if(GD_HAS_${m})
      list(APPEND objs $<TARGET_OBJECTS:gd_${m}>)
    endif()
  endforeach()
  set(${out} ${objs} PARENT_SCOPE)
endfunction()

function(gd_game_executable)
  if(EXISTS ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
    set(objs "")
    foreach(m ${GD_ALL_MODULES})
      if(GD_HAS_${m})
        list(APPEND objs $<TARGET_OBJECTS:gd_${m}>)
      endif()
    endforeach()
    add_executable(glimmerdew ${CMAKE_SOURCE_DIR}/src/app/main.cpp ${objs})
    target_link_libraries(glimmerdew PRIVATE gd_platform)
    file(RELATIVE_PATH rel_res ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/glimmerdew)
    target_compile_definitions(glimmerdew PRIVATE GD_INSTALLED_RESOURCE_DIR="${rel_res}")
  endif()
endfunction()

function(gd_add_test_binary target srcs)
  add_executable(${target} ${srcs} ${ARGN})
  target_link_libraries(${target} PRIVATE gd_platform GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE
    GD_TEST_RESOURCE_DIR="${GD_RESOURCE_DIR}"
    GD_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # Tests run headless: no window, no sound card.
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endfunction()

include(GoogleTest)

function(gd_platform_tests)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/platform/*_test.cpp)
  if(srcs)
    gd_add_test_binary(test_platform "${srcs}")
    # The web tests talk to a real local HTTP server.
    pkg_check_modules(HTTPLIB IMPORTED_TARGET cpp-httplib)
    if(HTTPLIB_FOUND)
      target_link_libraries(test_platform PRIVATE PkgConfig::HTTPLIB)
    endif()
  endif()
endfunction()

function(gd_module_tests)
  foreach(m ${GD_ALL_MODULES})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${m}/*_test.cpp)
    file(GLOB_RECURSE support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
    if(srcs)
      gd_module_objects(objs ${m})
      gd_add_test_binary(test_${m} "${srcs}" ${support} ${objs})
      # Remote data and its users are tested against a real local HTTP server.
      pkg_check_modules(HTTPLIB IMPORTED_TARGET cpp-httplib)
      if(HTTPLIB_FOUND)
        target_link_libraries(test_${m} PRIVATE PkgConfig::HTTPLIB)
      endif()
    endif()
  endforeach()
endfunction()
