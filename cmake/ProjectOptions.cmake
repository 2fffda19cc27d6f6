# Warnings, sanitizers and hardening come in through interface targets that each target links,
# never through global flags.

add_library(telvarin_warnings INTERFACE)
target_compile_options(telvarin_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wconversion
  $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast -Wnon-virtual-dtor>
  $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wsuggest-override>
  $<$<COMPILE_LANG_AND_ID:CXX,Clang>:-Winconsistent-missing-override>
  $<$<BOOL:${TELVARIN_WARNINGS_AS_ERRORS}>:-Werror>)

add_library(telvarin_sanitizers INTERFACE)
if(TELVARIN_SANITIZE OR TELVARIN_FUZZ)
  target_compile_options(telvarin_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(telvarin_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
if(TELVARIN_FUZZ)
  target_compile_options(telvarin_sanitizers INTERFACE -fsanitize=fuzzer-no-link)
endif()
# The thread sanitizer cannot be combined with the address sanitizer: a build of its own.
if(TELVARIN_TSAN)
  target_compile_options(telvarin_sanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(telvarin_sanitizers INTERFACE -fsanitize=thread)
endif()

# Debian's hardening flags as dpkg-buildflags gives them with every hardening feature on:
# fortified sources (-D_FORTIFY_SOURCE=2), the strong stack protector, format checks, and
# relocations read-only and bound at load time (-Wl,-z,relro -Wl,-z,now); executables are
# position-independent by the compiler's default. Optimisation, debug information and path
# mapping stay the build type's. The fortified sources need optimisation: not in Debug builds,
# nor in the sanitizer and fuzz builds.
add_library(telvarin_hardening INTERFACE)
find_program(TELVARIN_DPKG_BUILDFLAGS dpkg-buildflags)
# Whether the programs of this build carry the flags (the package's checks ask).
set(TELVARIN_HARDENED OFF)
if(TELVARIN_DPKG_BUILDFLAGS AND NOT TELVARIN_SANITIZE AND NOT TELVARIN_TSAN AND NOT TELVARIN_FUZZ
   AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(TELVARIN_HARDENED ON)
  function(telvarin_buildflags kind out)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${TELVARIN_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O|g|ffile-prefix-map=|fdebug-prefix-map=)")
    set(${out} ${flags} PARENT_SCOPE)
  endfunction()
  telvarin_buildflags(CPPFLAGS cppflags)
  telvarin_buildflags(CXXFLAGS cxxflags)
  telvarin_buildflags(LDFLAGS ldflags)
  target_compile_options(telvarin_hardening INTERFACE
    "$<$<NOT:$<CONFIG:Debug>>:${cppflags};${cxxflags}>")
  target_link_options(telvarin_hardening INTERFACE "$<$<NOT:$<CONFIG:Debug>>:${ldflags}>")
  string(JOIN " " shown ${cppflags} ${cxxflags} ${ldflags})
  message(STATUS "Hardening (dpkg-buildflags): ${shown}")
endif()

add_library(telvarin_options INTERFACE)
target_link_libraries(telvarin_options INTERFACE telvarin_warnings telvarin_sanitizers
  telvarin_hardening)
