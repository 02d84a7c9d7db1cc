# The libFuzzer build: every library gets coverage, ASan, UBSan and the libstdc++
# assertions, so a target sees into the code it drives. Only the fuzz_* targets are meant
# to be built in such a folder (scripts/fuzz does that).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KESTRAVA_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined)
add_compile_definitions(_GLIBCXX_ASSERTIONS)
add_link_options(-fsanitize=address,undefined)
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
  # libstdc++ 12 leaves <expected> empty for clang before 19.
  include_directories(BEFORE ${CMAKE_CURRENT_LIST_DIR}/compat)
endif()
