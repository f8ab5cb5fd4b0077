# Helpers that keep the top-level build file short.
#
# The game is a stack of layers. Each layer is a static library that links only the layer
# beneath it, and each sees only the headers of its own layer and those beneath: its include
# root (build/layers/<name>/) holds links to its own source folders or files, nothing else.
# A header of a higher layer is therefore not found, and a call into one does not link.
# A layer's tests live in the same-named folder of tests/.

set(GD_ALL_MODULES "" CACHE INTERNAL "")
set(GD_LAYER_ROOT ${CMAKE_BINARY_DIR}/layers)

# Links `rel` (a folder or file under src/) into the include root of a layer.
function(gd_layer_link root rel)
  set(link ${root}/${rel})
  if(IS_SYMLINK ${link})
    return()
  endif()
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${rel} ${link} SYMBOLIC)
endfunction()

# gd_module(name [BELOW lower] [DIRS folder...] [HEADERS file...] [SOURCES file...] [EXCLUDE file...])
# DIRS are folders of src/ whose headers the layer exposes and whose sources it compiles (all
# but EXCLUDE, paths relative to src/); HEADERS and SOURCES add single files. DIRS defaults to
# the layer's own name.
function(gd_module name)
  cmake_parse_arguments(M "" "BELOW" "DIRS;HEADERS;SOURCES;EXCLUDE" ${ARGN})
  if(NOT M_DIRS AND NOT M_HEADERS AND NOT M_SOURCES)
    set(M_DIRS ${name})
  endif()
  set(root ${GD_LAYER_ROOT}/${name})
  file(MAKE_DIRECTORY ${root})
  set(srcs "")
  foreach(dir ${M_DIRS})
    if(EXISTS ${CMAKE_SOURCE_DIR}/src/${dir})
      gd_layer_link(${root} ${dir})
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp)
      list(APPEND srcs ${found})
    endif()
  endforeach()
  foreach(h ${M_HEADERS})
    gd_layer_link(${root} ${h})
  endforeach()
  foreach(s ${M_SOURCES})
    list(APPEND srcs ${CMAKE_SOURCE_DIR}/src/${s})
  endforeach()
  foreach(x ${M_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_SOURCE_DIR}/src/${x})
  endforeach()

  set(GD_ALL_MODULES ${GD_ALL_MODULES} ${name} CACHE INTERNAL "")
  set(below ${M_BELOW})
  if(NOT below)
    set(below gd_platform)
  else()
    set(below gd_${below})
  endif()
  if(srcs)
    add_library(gd_${name} STATIC ${srcs})
    target_include_directories(gd_${name} PUBLIC ${root})
    target_link_libraries(gd_${name} PUBLIC ${below})
    gd_use_pch(gd_${name})
  else()
    add_library(gd_${name} INTERFACE)
    target_include_directories(gd_${name} INTERFACE ${root})
    target_link_libraries(gd_${name} INTERFACE ${below})
  endif()
  set_target_properties(gd_${name} PROPERTIES GD_BELOW ${below})
  set(GD_HAS_${name} ON CACHE INTERNAL "")
endfunction()

# The one precompiled header (the JSON header alone costs seconds in every file that sees
# it), built once by gd_pch and reused by every target that calls this.
function(gd_use_pch target)
  target_precompile_headers(${target} REUSE_FROM gd_pch)
endfunction()

# Kept for build files that list a module's objects as sources: the objects of `name` and of
# every layer beneath it. Linking gd_<name> is the simpler way.
function(gd_module_objects out name)
  set(objs "")
  set(m gd_${name})
  while(m)
    get_target_property(type ${m} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" AND NOT m STREQUAL "gd_platform")
      list(APPEND objs $<TARGET_OBJECTS:${m}>)
    endif()
    get_target_property(next ${m} GD_BELOW)
    if(NOT next)
      break()
    endif()
    set(m ${next})
  endwhile()
  set(${out} ${objs} PARENT_SCOPE)
endfunction()

function(gd_game_executable)
  if(EXISTS ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
    add_executable(glimmerdew ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
    target_link_libraries(glimmerdew PRIVATE gd_app)
    gd_use_pch(glimmerdew)
    file(RELATIVE_PATH rel_res ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/glimmerdew)
    target_compile_definitions(glimmerdew PRIVATE GD_INSTALLED_RESOURCE_DIR="${rel_res}")
  endif()
endfunction()

function(gd_add_test_binary target srcs)
  add_executable(${target} ${srcs} ${ARGN} ${CMAKE_SOURCE_DIR}/tests/support/headlessDrivers.cpp)
  target_link_libraries(${target} PRIVATE gd_platform GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE
    GD_TEST_RESOURCE_DIR="${GD_RESOURCE_DIR}"
    GD_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gd_use_pch(${target})
  # Tests run headless, no window and no sound card: the binaries choose SDL's invisible drivers
  # themselves (support/headlessDrivers.cpp); a list of variables here would reach ctest cut at
  # its first semicolon.
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
endfunction()

include(GoogleTest)

function(gd_platform_tests)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/platform/*_test.cpp)
  if(srcs)
    # Scratch folders of their own: ctest runs this binary's tests side by side, and two runs may overlap.
    gd_add_test_binary(test_platform "${srcs}" ${CMAKE_SOURCE_DIR}/tests/support/tempFolder.cpp)
    # The web tests talk to a real local HTTP server.
    pkg_check_modules(HTTPLIB IMPORTED_TARGET cpp-httplib)
    if(HTTPLIB_FOUND)
      target_link_libraries(test_platform PRIVATE PkgConfig::HTTPLIB)
    endif()
  endif()
endfunction()

function(gd_module_tests)
  file(GLOB_RECURSE support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  list(FILTER support EXCLUDE REGEX ".*/globalsGuard\\.cpp$")
  if(support)
    # The shared fixtures sit on the shared record and the engine alone.
    add_library(gd_test_support STATIC ${support})
    target_link_libraries(gd_test_support PUBLIC gd_appstate GTest::gtest)
    target_include_directories(gd_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
    gd_use_pch(gd_test_support)
  endif()
  foreach(m ${GD_ALL_MODULES})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${m}/*_test.cpp)
    if(srcs)
      gd_add_test_binary(test_${m} "${srcs}")
      target_link_libraries(test_${m} PRIVATE gd_${m})
      if(TARGET gd_test_support)
        target_link_libraries(test_${m} PRIVATE gd_test_support)
      endif()
      # The guard resets the globals of every layer the binary links, between two tests; it
      # is built into each binary, which names the layers it has (GD_TEST_LINKS_<layer>).
      target_sources(test_${m} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/globalsGuard.cpp)
      set(layer gd_${m})
      while(layer AND NOT layer STREQUAL "gd_platform")
        string(REGEX REPLACE "^gd_" "" name ${layer})
        target_compile_definitions(test_${m} PRIVATE GD_TEST_LINKS_${name})
        get_target_property(layer ${layer} GD_BELOW)
      endwhile()
      # Remote data and its users are tested against a real local HTTP server.
      pkg_check_modules(HTTPLIB IMPORTED_TARGET cpp-httplib)
      if(HTTPLIB_FOUND)
        target_link_libraries(test_${m} PRIVATE PkgConfig::HTTPLIB)
      endif()
    endif()
  endforeach()
endfunction()
