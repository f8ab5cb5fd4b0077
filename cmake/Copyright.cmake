# The package's copyright file in Debian's machine-readable format (copyright-format 1.0), made
# from the texts in LICENSES/ so the two never tell different stories. Each text there starts
# with a header ("Licence: ..." and an indented "Copyright:" block) and goes on with the licence
# itself; a text whose licence has no short name below stops the configure step.

# Short names as Debian's format spells them, by the "Licence:" line of a text.
set(gd_licence_names
  "zlib licence=Zlib"
  "MIT (Expat) licence=Expat"
  "curl licence=curl"
  "libpng licence=libpng"
  "SIL Open Font License 1.1=OFL-1.1")
# The typeface is a file of its own in the package; every other text is of a library the game
# is built on, so it belongs to the binary.
set(gd_typeface_text Comfortaa.txt)
set(gd_typeface_file ${CMAKE_INSTALL_DATADIR}/glimmerdew/Lemon.ttf)

# A field's continuation lines: one leading space, an empty line as " .".
function(gd_dep5_lines text out)
  string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REGEX REPLACE "^\n+" "" text "${text}")
  string(REPLACE "\n\n" "\n.\n" text "${text}")
  string(REPLACE "\n\n" "\n.\n" text "${text}")
  string(REPLACE "\n" "\n " text "${text}")
  set(${out} " ${text}" PARENT_SCOPE)
endfunction()

function(gd_debian_copyright out)
  file(GLOB texts ${CMAKE_SOURCE_DIR}/LICENSES/*.txt)
  set(binary_holders "")
  set(binary_names "")
  set(binary_list "")
  set(typeface "")
  set(named "")
  set(standalone "")
  foreach(path ${texts})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    get_filename_component(file ${path} NAME)
    file(READ ${path} text)
    string(REGEX MATCH "^([^\n]+)\n" _ "${text}")
    set(title "${CMAKE_MATCH_1}")
    string(REGEX MATCH "\nLicence: ([^\n]+)\n" _ "${text}")
    set(licence "${CMAKE_MATCH_1}")
    string(REGEX MATCH "\nCopyright:\n((  [^\n]+\n)+)" block "${text}")
    set(holders "${CMAKE_MATCH_1}")
    if(title STREQUAL "" OR licence STREQUAL "" OR holders STREQUAL "")
      message(FATAL_ERROR "LICENSES/${file}: no title, \"Licence:\" line or \"Copyright:\" block")
    endif()
    set(name "")
    foreach(pair ${gd_licence_names})
      string(FIND "${pair}" "=" eq)
      string(SUBSTRING "${pair}" 0 ${eq} long)
      math(EXPR eq "${eq} + 1")
      string(SUBSTRING "${pair}" ${eq} -1 short)
      if(licence STREQUAL long)
        set(name ${short})
      endif()
    endforeach()
    if(name STREQUAL "")
      message(FATAL_ERROR "LICENSES/${file}: no short name for the licence \"${licence}\" (cmake/Copyright.cmake)")
    endif()
    string(FIND "${text}" "${block}" at)
    string(LENGTH "${block}" length)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${text}" ${at} -1 body)
    string(REGEX REPLACE "\n+$" "" holders "${holders}")
    string(REGEX REPLACE "(^|\n)  " "\\1 " holders "${holders}")
    # One text per licence: the notices of its holders are in the Copyright fields, and each
    # library's own wording stays in the licenses folder beside this file.
    if(NOT name IN_LIST named)
      list(APPEND named ${name})
      gd_dep5_lines("${body}" lines)
      string(APPEND standalone "\nLicense: ${name}\n${lines}\n")
    endif()
    if(file STREQUAL gd_typeface_text)
      string(APPEND typeface "\nFiles: ${gd_typeface_file}\nCopyright:\n${holders}\nLicense: ${name}\n"
             "Comment: ${title}, installed as the game's typeface \"Lemon\".\n")
    else()
      string(APPEND binary_holders "\n${holders}")
      if(NOT name IN_LIST binary_names)
        list(APPEND binary_names ${name})
      endif()
      list(APPEND binary_list "${title} (${name})")
    endif()
  endforeach()
  if(typeface STREQUAL "")
    message(FATAL_ERROR "LICENSES/${gd_typeface_text}: the typeface's text is missing")
  endif()
  list(JOIN binary_names " and " binary_licences)
  list(JOIN binary_list ", " binary_built_on)

  set(own "Glimmerdew (c) Radededidodoze. All rights reserved.\n\nThe libraries and the typeface it is built on are used under their own licences, named in this file.")
  gd_dep5_lines("${own}" own)
  file(WRITE ${out}.new
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Glimmerdew
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}
Source: https://glimmerdew.example/
Comment: The paths are those of the installed package, below its prefix. The texts
 of the libraries and the typeface, as the Debian packages that supply them state
 them, are also in the licenses folder beside this file.

Files: *
Copyright: Radededidodoze
License: LicenseRef-proprietary

Files: ${CMAKE_INSTALL_BINDIR}/glimmerdew
Copyright: Radededidodoze${binary_holders}
License: LicenseRef-proprietary and ${binary_licences}
Comment: The game is built on ${binary_built_on}.
${typeface}
License: LicenseRef-proprietary
${own}
${standalone}")
  # Rewritten only when it changed, so a configure run does not make the install stale.
  file(COPY_FILE ${out}.new ${out} ONLY_IF_DIFFERENT)
  file(REMOVE ${out}.new)
endfunction()
