# Sanitizers apply to every target of the build, so that the core library and
# the tests that link it are instrumented alike.
if(MIRLE_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(MIRLE_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT MIRLE_SANITIZE STREQUAL "")
    message(FATAL_ERROR "MIRLE_SANITIZE must be empty, 'address' or 'thread'")
endif()

# A fuzz build instruments everything for coverage and checks it with ASan and
# UBSan; each fuzz target then links libFuzzer's own main.
if(MIRLE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "MIRLE_FUZZ needs clang (CXX=clang++-14)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
