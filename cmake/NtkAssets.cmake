# The shipped text face is not kept in the repository: it is copied from NTK_TEXT_FACE
# (with the OFL.txt beside it) into assets/fonts beside the binaries. Without it the game
# still runs on a fallback face, and the tests that measure the shipped face skip.
set(NTK_FONT_DIR "${NTK_ASSETS_DIR}/fonts")
get_filename_component(_ntk_face_dir "${NTK_TEXT_FACE}" DIRECTORY)
set(_ntk_font_outputs "")
if(EXISTS "${NTK_TEXT_FACE}")
  foreach(_file "${NTK_TEXT_FACE}" "${_ntk_face_dir}/OFL.txt")
    if(EXISTS "${_file}")
      get_filename_component(_name "${_file}" NAME)
      if(_file STREQUAL NTK_TEXT_FACE)
        set(_name "D-DIN.ttf")
      endif()
      add_custom_command(OUTPUT "${NTK_FONT_DIR}/${_name}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${NTK_FONT_DIR}"
        COMMAND ${CMAKE_COMMAND} -E copy_if_different "${_file}" "${NTK_FONT_DIR}/${_name}"
        DEPENDS "${_file}"
        COMMENT "Copying ${_name} beside the binaries")
      list(APPEND _ntk_font_outputs "${NTK_FONT_DIR}/${_name}")
    endif()
  endforeach()
else()
  message(WARNING "Text face not found at ${NTK_TEXT_FACE}: the game will use a fallback face "
                  "and the face-metric tests will skip. Set -DNTK_TEXT_FACE=/path/D-DIN.ttf.")
endif()
add_custom_target(ntk_assets ALL DEPENDS ${_ntk_font_outputs})
