# Included right after the top-level project() by scripts/fuzz (through
# CMAKE_PROJECT_NuvTelroKamder_INCLUDE): reads this folder's targets once the top level
# has been read, unless the top level has already added the folder itself. A deferred
# call may not add a subdirectory, hence include(); the folder's list names its files
# by CMAKE_CURRENT_LIST_DIR so that both ways find them.
function(_ntk_attach_fuzz_targets)
  if(NOT TARGET fuzz_settings_store)
    include("${CMAKE_SOURCE_DIR}/fuzz/CMakeLists.txt")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _ntk_attach_fuzz_targets)
