# Installation, desktop integration and the Debian package.
#
# The game finds its assets beside its own executable (SDL_GetBasePath, which follows
# /proc/self/exe through symlinks), so the program, ntk-diag and their assets/ folder stay
# together in one private folder, and the program's folder on PATH holds only a relative
# symlink to it, which keeps any prefix relocatable. Two layouts of the same files:
#   - `cmake --install` to any prefix: bin/nuv-telro-kamder, and the private folder
#     lib/nuv-telro-kamder/ holding the programs and assets/;
#   - the Debian package, laid out as Debian puts a game: the symlink in /usr/games, the
#     programs in /usr/lib/games/nuv-telro-kamder/, the tracks, the sounds and the face (the
#     same on every architecture) in /usr/share/games/nuv-telro-kamder/, which the private
#     folder's assets/ is a relative symlink to. It is the `deb` component, which only a
#     package (or an install asking for that component) installs.
include(GNUInstallDirs)

set(NTK_PACKAGE_NAME "nuv-telro-kamder")
set(NTK_APP_ID "io.github.nuvtelrokamder.NuvTelroKamder")
set(NTK_PACKAGING_DIR "${CMAKE_SOURCE_DIR}/packaging")
set(NTK_INSTALL_PRIVATE_DIR "${CMAKE_INSTALL_LIBDIR}/${NTK_PACKAGE_NAME}")
set(NTK_INSTALL_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/${NTK_PACKAGE_NAME}")
set(NTK_INSTALL_MAN_DIR "${CMAKE_INSTALL_MANDIR}/man6")
set(NTK_DEB_BIN_DIR "games")
set(NTK_DEB_PRIVATE_DIR "lib/games/${NTK_PACKAGE_NAME}")
set(NTK_DEB_DATA_DIR "share/games/${NTK_PACKAGE_NAME}")
set(NTK_ICON_SIZES 48 64 128 256)
# The packages of the faces the game asks fontconfig for by name: the bold cut of Bebas
# Neue stands in for the display face's first choice, which Linux cannot install.
set(NTK_FACE_PACKAGES fonts-bebas-neue)
# The prefix inside the Debian package.
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")

# The manual page and the package's change log go out compressed as Debian wants them:
# at the highest level, with no name or time stamp in the header, so every build makes
# the same bytes.
set(NTK_GZIPPED_DIR "${CMAKE_BINARY_DIR}/packaging/gzipped")
set(_ntk_gzipped "")
foreach(_ntk_doc "${NTK_PACKAGE_NAME}.6" changelog)
  add_custom_command(OUTPUT "${NTK_GZIPPED_DIR}/${_ntk_doc}.gz"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${NTK_GZIPPED_DIR}"
    COMMAND gzip -9nc "${NTK_PACKAGING_DIR}/${_ntk_doc}" > "${NTK_GZIPPED_DIR}/${_ntk_doc}.gz"
    DEPENDS "${NTK_PACKAGING_DIR}/${_ntk_doc}"
    COMMENT "Compressing ${_ntk_doc}")
  list(APPEND _ntk_gzipped "${NTK_GZIPPED_DIR}/${_ntk_doc}.gz")
endforeach()
add_custom_target(ntk_gzipped_docs ALL DEPENDS ${_ntk_gzipped})

# The change log's latest entry names the version being packaged.
file(STRINGS "${NTK_PACKAGING_DIR}/changelog" _ntk_changelog_head LIMIT_COUNT 1)
if(NOT _ntk_changelog_head MATCHES "^${NTK_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins '${_ntk_changelog_head}': give version "
                      "${PROJECT_VERSION} an entry at its top")
endif()

# A relative symlink at LINK to TARGET (paths under the prefix), made from their full
# paths, so that a prefix, DESTDIR or a package root can move as a whole.
function(ntk_install_symlink link target component)
  cmake_path(GET link PARENT_PATH _folder)
  cmake_path(ABSOLUTE_PATH _folder BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
    OUTPUT_VARIABLE _full_folder)
  cmake_path(ABSOLUTE_PATH target BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
    OUTPUT_VARIABLE _full_target)
  cmake_path(RELATIVE_PATH _full_target BASE_DIRECTORY "${_full_folder}"
    OUTPUT_VARIABLE _relative)
  cmake_path(GET link FILENAME _name)
  set(_made "${CMAKE_BINARY_DIR}/packaging/links/${component}/${_name}")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/packaging/links/${component}")
  file(CREATE_LINK "${_relative}" "${_made}" SYMBOLIC)
  install(FILES "${_made}" DESTINATION "${_folder}" ${ARGN})
endfunction()

# ntk_install_layout(BIN_DIR dir PRIVATE_DIR dir DATA_DIR dir [COMPONENT c
#                    EXCLUDE_FROM_ALL]): the programs, their assets, the launcher symlink,
# the documentation and the desktop integration, under one layout.
function(ntk_install_layout)
  cmake_parse_arguments(ARG "" "BIN_DIR;PRIVATE_DIR;DATA_DIR;COMPONENT" "" ${ARGN})
  set(_as "")
  set(_component Unspecified)
  if(ARG_COMPONENT)
    set(_as COMPONENT ${ARG_COMPONENT} EXCLUDE_FROM_ALL)
    set(_component ${ARG_COMPONENT})
  endif()
  install(TARGETS nuv-telro-kamder ntk-diag RUNTIME DESTINATION "${ARG_PRIVATE_DIR}" ${_as})
  if(TARGET ntk_music_tracks)
    get_target_property(_music_dir ntk_music_tracks NTK_MUSIC_DIR)
    install(DIRECTORY "${_music_dir}/" DESTINATION "${ARG_DATA_DIR}/music" ${_as}
      FILES_MATCHING PATTERN "anthem_tier*.ogg")
  endif()
  if(TARGET ntk_sound_effects)
    get_target_property(_sounds_dir ntk_sound_effects NTK_SOUNDS_DIR)
    install(DIRECTORY "${_sounds_dir}/" DESTINATION "${ARG_DATA_DIR}/sounds" ${_as}
      FILES_MATCHING PATTERN "*.wav")
  endif()
  # NtkAssets.cmake copies the face only when it exists; the game runs without it.
  if(EXISTS "${NTK_TEXT_FACE}")
    install(FILES "${NTK_FONT_DIR}/D-DIN.ttf" DESTINATION "${ARG_DATA_DIR}/fonts" ${_as})
    install(FILES "${NTK_FONT_DIR}/OFL.txt" DESTINATION "${ARG_DATA_DIR}/fonts" OPTIONAL ${_as})
    install(FILES "${NTK_FONT_DIR}/OFL.txt" DESTINATION "${NTK_INSTALL_DOC_DIR}"
      RENAME "OFL-D-DIN.txt" OPTIONAL ${_as})
  endif()
  if(NOT ARG_DATA_DIR STREQUAL "${ARG_PRIVATE_DIR}/assets")
    ntk_install_symlink("${ARG_PRIVATE_DIR}/assets" "${ARG_DATA_DIR}" ${_component} ${_as})
  endif()
  ntk_install_symlink("${ARG_BIN_DIR}/${NTK_PACKAGE_NAME}"
    "${ARG_PRIVATE_DIR}/${NTK_PACKAGE_NAME}" ${_component} ${_as})
  install(FILES "${NTK_PACKAGING_DIR}/copyright" DESTINATION "${NTK_INSTALL_DOC_DIR}" ${_as})
  install(FILES "${NTK_GZIPPED_DIR}/${NTK_PACKAGE_NAME}.6.gz" DESTINATION "${NTK_INSTALL_MAN_DIR}"
    ${_as})

  # Where menus and software centres look.
  install(FILES "${NTK_PACKAGING_DIR}/${NTK_APP_ID}.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" ${_as})
  install(FILES "${NTK_PACKAGING_DIR}/${NTK_APP_ID}.metainfo.xml"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" ${_as})
  foreach(_size IN LISTS NTK_ICON_SIZES)
    install(FILES "${NTK_PACKAGING_DIR}/icons/${_size}x${_size}.png"
      DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps"
      RENAME "${NTK_APP_ID}.png" ${_as})
  endforeach()
endfunction()

ntk_install_layout(BIN_DIR "${CMAKE_INSTALL_BINDIR}" PRIVATE_DIR "${NTK_INSTALL_PRIVATE_DIR}"
  DATA_DIR "${NTK_INSTALL_PRIVATE_DIR}/assets")
ntk_install_layout(BIN_DIR "${NTK_DEB_BIN_DIR}" PRIVATE_DIR "${NTK_DEB_PRIVATE_DIR}"
  DATA_DIR "${NTK_DEB_DATA_DIR}" COMPONENT deb)
# What only a Debian package carries: its change log, and the one lintian finding it
# answers with a reason (in the file, beside the override).
install(FILES "${NTK_GZIPPED_DIR}/changelog.gz" DESTINATION "${NTK_INSTALL_DOC_DIR}"
  COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES "${NTK_PACKAGING_DIR}/lintian-overrides" DESTINATION "share/lintian/overrides"
  RENAME "${NTK_PACKAGE_NAME}" COMPONENT deb EXCLUDE_FROM_ALL)

# The layouts as the packaging tests expect them, so they read them rather than repeat
# them.
string(JOIN " " _ntk_icon_sizes_text ${NTK_ICON_SIZES})
string(JOIN " " _ntk_face_packages_text ${NTK_FACE_PACKAGES})
get_target_property(_ntk_sound_files ntk_sound_effects NTK_SOUND_FILES)
string(JOIN " " _ntk_sound_files_text ${_ntk_sound_files})
set(_ntk_portable_assets_dir "${NTK_INSTALL_PRIVATE_DIR}/assets")
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/packaging/layout.sh" CONTENT [[
# Written by cmake/NtkInstall.cmake: the installed layouts, relative to the prefix.
package_name='@NTK_PACKAGE_NAME@'
app_id='@NTK_APP_ID@'
datadir='@CMAKE_INSTALL_DATADIR@'
doc_dir='@NTK_INSTALL_DOC_DIR@'
man_dir='@NTK_INSTALL_MAN_DIR@'
icon_sizes='@_ntk_icon_sizes_text@'
face_packages='@_ntk_face_packages_text@'
sound_files='@_ntk_sound_files_text@'
packaging_install_prefix='@CPACK_PACKAGING_INSTALL_PREFIX@'
# cmake --install to a prefix
bindir='@CMAKE_INSTALL_BINDIR@'
private_dir='@NTK_INSTALL_PRIVATE_DIR@'
assets_dir='@_ntk_portable_assets_dir@'
# the Debian package
deb_bindir='@NTK_DEB_BIN_DIR@'
deb_private_dir='@NTK_DEB_PRIVATE_DIR@'
deb_assets_dir='@NTK_DEB_DATA_DIR@'
]] @ONLY)

# The tool packaging/make-icons shrinks the title's emblem into the icon set with. Built
# with everything so it stays warning-clean; never installed.
add_executable(ntk-icon-scale "${NTK_PACKAGING_DIR}/icon_scale.cpp")
target_link_libraries(ntk-icon-scale PRIVATE ntk_options ntk_render_scale ntk_png_file
                                             PkgConfig::SDL2 PkgConfig::SDL2_IMAGE)

# The Debian package: `cpack -G DEB` in the build folder.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${NTK_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Nuv Telro Kamder developers")
set(CPACK_PACKAGE_CONTACT "Nuv Telro Kamder developers <nuvtelrokamder@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "falling-block puzzle game drawn as a printed poster")
set(CPACK_PACKAGE_DESCRIPTION
    "The seven four-cell pieces fall into a 12x26 playfield. Move, turn, drop and\n"
    "hold them to clear full rows. Every ten lines the level rises, the pieces fall\n"
    "faster, and the music moves up a tier. The whole screen is drawn as a printed\n"
    "poster, with a halftone screen, paper grain and a displaced red plate.")
# (No semicolons in the text: CMake would read them as list separators.)
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_NAME "${NTK_PACKAGE_NAME}")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/nuvtelrokamder/nuv-telro-kamder")
# The library dependencies come from dpkg-shlibdeps; CPack adds them to the face
# packages. The display face is asked of fontconfig by family name: Bebas Neue Bold
# stands in for its first choice, Liberation answers for "arial" after it, and without
# either the game still falls back to the default face.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# One package of the Debian layout alone.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL deb)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS ${NTK_FACE_PACKAGES})
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2")
include(CPack)
