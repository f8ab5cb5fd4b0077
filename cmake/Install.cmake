# What `cmake --install` and CPack lay out: the game as a desktop expects it.
# The binary finds its resources relative to its own folder (src/app/main.cpp), so the same
# tree works from the build folder, an install prefix, or a moved copy.

set(GD_APP_ID com.radededidodoze.glimmerdew)
set(GD_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/res/desktop)
set(GD_ICON_SIZES 16 22 24 32 48 64 128 256 512)

# Icons of every size, rendered from the icon's SVG; the 256 one also becomes the window icon.
set(gd_icon_outputs "")
foreach(size ${GD_ICON_SIZES})
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${GD_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${GD_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${GD_DESKTOP_DIR}/glimmerdew.svg
    DEPENDS ${GD_DESKTOP_DIR}/glimmerdew.svg
    COMMENT "Rendering the ${size}px icon"
    VERBATIM)
  list(APPEND gd_icon_outputs ${png})
endforeach()
set(gd_window_icon ${GD_RESOURCE_DIR}/res/icon.png)
add_custom_command(OUTPUT ${gd_window_icon}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/icons/256x256/${GD_APP_ID}.png ${gd_window_icon}
  DEPENDS ${CMAKE_BINARY_DIR}/icons/256x256/${GD_APP_ID}.png
  VERBATIM)
add_custom_target(gd_icons ALL DEPENDS ${gd_icon_outputs} ${gd_window_icon})

# The man page, compressed as the desktop's man readers expect.
find_program(GD_GZIP gzip REQUIRED)
set(gd_man ${CMAKE_BINARY_DIR}/man/glimmerdew.6.gz)
add_custom_command(OUTPUT ${gd_man}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND ${GD_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/doc/glimmerdew.6 > ${gd_man}
  DEPENDS ${CMAKE_SOURCE_DIR}/doc/glimmerdew.6
  VERBATIM)
add_custom_target(gd_man ALL DEPENDS ${gd_man})

install(TARGETS glimmerdew RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
install(DIRECTORY ${GD_RESOURCE_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/glimmerdew COMPONENT game)
install(FILES ${GD_DESKTOP_DIR}/${GD_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${GD_DESKTOP_DIR}/${GD_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
foreach(size ${GD_ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${GD_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT game)
endforeach()
install(FILES ${GD_DESKTOP_DIR}/glimmerdew.svg RENAME ${GD_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT game)
install(FILES ${gd_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/LICENSES/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/licenses COMPONENT game)

# A Debian package from the same rules; its dependencies come from what the binary links,
# and the libraries it opens.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glimmerdew)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Glimmerdew developers <support@glimmerdew.example>")
include(cmake/Copyright.cmake)
gd_debian_copyright(${CMAKE_BINARY_DIR}/copyright)
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT game)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "board puzzle of candies and stains")
# CPack indents each line itself; a line indented here too would show unwrapped, as verbatim text.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Group three or more candies on a grid to clear the stains beneath them.
Eight packs of thirty levels, coins and ranks, lives that regrow, and a room
to decorate with toys bought in play. Plays by mouse or touch.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl and SDL_mixer are opened when first needed rather than linked, so the binary does not
# name them: the package depends on the packages holding the libraries the game opens
# (CMakeLists.txt, GD_CURL_SONAME and GD_MIXER_SONAME).
function(gd_owner_package out soname fallback)
  set(package ${fallback})
  execute_process(COMMAND dpkg-query -S "*/${soname}" OUTPUT_VARIABLE owner ERROR_QUIET)
  if(owner MATCHES "^([^:, ]+)")
    set(package ${CMAKE_MATCH_1})
  endif()
  set(${out} ${package} PARENT_SCOPE)
endfunction()
gd_owner_package(gd_curl_package ${GD_CURL_SONAME} libcurl4)
gd_owner_package(gd_mixer_package ${GD_MIXER_SONAME} libsdl2-mixer-2.0-0)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${gd_curl_package}, ${gd_mixer_package}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};game;/")
include(CPack)
