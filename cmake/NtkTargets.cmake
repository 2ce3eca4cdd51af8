# Shared compile settings and the helpers that every subsystem's CMakeLists.txt uses.
add_library(ntk_options INTERFACE)
target_include_directories(ntk_options INTERFACE "${CMAKE_SOURCE_DIR}")
target_compile_options(ntk_options INTERFACE -Wall -Wextra -Wpedantic)
if(NTK_WERROR)
  target_compile_options(ntk_options INTERFACE -Werror)
endif()
if(NTK_SANITIZE)
  target_compile_options(ntk_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(ntk_options INTERFACE -fsanitize=address,undefined)
endif()

# ntk_library(NAME SOURCES... [PUBLIC_DEPS ...] [DEPS ...]): one static library per
# subsystem. PUBLIC_DEPS are the libraries whose headers this library's own headers
# include, so every user compiles against them too; DEPS stay behind its sources. The
# shared options are public: the include root is how users find the headers.
function(ntk_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ntk_options ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
endfunction()

# ntk_executable(NAME SOURCES... [DEPS ...])
function(ntk_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ntk_options ${ARG_DEPS})
  add_dependencies(${name} ntk_assets)
endfunction()

# ntk_test(NAME SOURCES... [DEPS ...]): one GoogleTest binary, run headless by CTest. A test
# that draws or decodes makes what it draws with itself; nothing is shared between tests.
function(ntk_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  ntk_executable(${name} SOURCES ${ARG_SOURCES}
    DEPS ${ARG_DEPS} ntk_render_scale GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY "${NTK_RUNTIME_DIR}"
    DISCOVERY_TIMEOUT 60
    # One variable per property: test discovery hands the properties on as one flat list,
    # so a second variable in ENVIRONMENT's value would be read as a property name.
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy"
               ENVIRONMENT_MODIFICATION "SDL_AUDIODRIVER=set:dummy")
endfunction()
