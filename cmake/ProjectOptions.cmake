# Warnings and sanitizers come in through interface targets that each target links,
# never through global flags.

add_library(telvarin_warnings INTERFACE)
target_compile_options(telvarin_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wconversion -Wold-style-cast -Wnon-virtual-dtor
  $<$<CXX_COMPILER_ID:GNU>:-Wsuggest-override>
  $<$<CXX_COMPILER_ID:Clang>:-Winconsistent-missing-override>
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

add_library(telvarin_options INTERFACE)
target_link_libraries(telvarin_options INTERFACE telvarin_warnings telvarin_sanitizers)
