# Installation, desktop integration and the Debian package.
#
# The game finds its assets beside its own executable (SDL_GetBasePath, which follows
# /proc/self/exe through symlinks), so the program, ntk-diag and their assets/ folder stay
# together in one private folder; bin/ only holds a relative symlink to the program, which
# keeps any prefix relocatable.
include(GNUInstallDirs)

set(NTK_PACKAGE_NAME "nuv-telro-kamder")
set(NTK_APP_ID "io.github.nuvtelrokamder.NuvTelroKamder")
set(NTK_PACKAGING_DIR "${CMAKE_SOURCE_DIR}/packaging")
set(NTK_INSTALL_PRIVATE_DIR "${CMAKE_INSTALL_LIBDIR}/${NTK_PACKAGE_NAME}")
set(NTK_INSTALL_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/${NTK_PACKAGE_NAME}")
set(NTK_ICON_SIZES 48 64 128 256)
# The packages of the faces the game asks fontconfig for by name: the bold cut of Bebas
# Neue stands in for the display face's first choice, which Linux cannot install.
set(NTK_FACE_PACKAGES fonts-bebas-neue)
# The prefix inside the Debian package.
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")

# The program and the diagnostic driver with the assets beside them.
install(TARGETS nuv-telro-kamder ntk-diag RUNTIME DESTINATION "${NTK_INSTALL_PRIVATE_DIR}")
if(TARGET ntk_music_tracks)
  get_target_property(_ntk_music_dir ntk_music_tracks NTK_MUSIC_DIR)
  install(DIRECTORY "${_ntk_music_dir}/" DESTINATION "${NTK_INSTALL_PRIVATE_DIR}/assets/music"
    FILES_MATCHING PATTERN "anthem_tier*.ogg")
endif()
# NtkAssets.cmake copies the face only when it exists; the game runs without it.
if(EXISTS "${NTK_TEXT_FACE}")
  install(FILES "${NTK_FONT_DIR}/D-DIN.ttf" DESTINATION "${NTK_INSTALL_PRIVATE_DIR}/assets/fonts")
  install(FILES "${NTK_FONT_DIR}/OFL.txt"
    DESTINATION "${NTK_INSTALL_PRIVATE_DIR}/assets/fonts" OPTIONAL)
  install(FILES "${NTK_FONT_DIR}/OFL.txt" DESTINATION "${NTK_INSTALL_DOC_DIR}"
    RENAME "OFL-D-DIN.txt" OPTIONAL)
endif()
install(FILES "${NTK_PACKAGING_DIR}/copyright" DESTINATION "${NTK_INSTALL_DOC_DIR}")

# bin/nuv-telro-kamder -> ../lib/nuv-telro-kamder/nuv-telro-kamder, made relative from the
# full install paths so that a prefix, DESTDIR or a package root can move as a whole.
cmake_path(RELATIVE_PATH CMAKE_INSTALL_FULL_LIBDIR BASE_DIRECTORY "${CMAKE_INSTALL_FULL_BINDIR}"
  OUTPUT_VARIABLE _ntk_libdir_from_bindir)
set(_ntk_launcher_link "${CMAKE_BINARY_DIR}/packaging/${NTK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/packaging")
file(CREATE_LINK "${_ntk_libdir_from_bindir}/${NTK_PACKAGE_NAME}/${NTK_PACKAGE_NAME}"
  "${_ntk_launcher_link}" SYMBOLIC)
install(FILES "${_ntk_launcher_link}" DESTINATION "${CMAKE_INSTALL_BINDIR}")

# Where menus and software centres look.
install(FILES "${NTK_PACKAGING_DIR}/${NTK_APP_ID}.desktop"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${NTK_PACKAGING_DIR}/${NTK_APP_ID}.metainfo.xml"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
foreach(_size IN LISTS NTK_ICON_SIZES)
  install(FILES "${NTK_PACKAGING_DIR}/icons/${_size}x${_size}.png"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps"
    RENAME "${NTK_APP_ID}.png")
endforeach()

# The layout as the packaging tests expect it, so they read it rather than repeat it.
string(JOIN " " _ntk_icon_sizes_text ${NTK_ICON_SIZES})
string(JOIN " " _ntk_face_packages_text ${NTK_FACE_PACKAGES})
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/packaging/layout.sh" CONTENT [[
# Written by cmake/NtkInstall.cmake: the installed layout, relative to the prefix.
package_name='@NTK_PACKAGE_NAME@'
app_id='@NTK_APP_ID@'
bindir='@CMAKE_INSTALL_BINDIR@'
private_dir='@NTK_INSTALL_PRIVATE_DIR@'
datadir='@CMAKE_INSTALL_DATADIR@'
doc_dir='@NTK_INSTALL_DOC_DIR@'
icon_sizes='@_ntk_icon_sizes_text@'
face_packages='@_ntk_face_packages_text@'
packaging_install_prefix='@CPACK_PACKAGING_INSTALL_PREFIX@'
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
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS ${NTK_FACE_PACKAGES})
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2")
include(CPack)
