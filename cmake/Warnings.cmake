function(mirle_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
        -Wcast-align -Woverloaded-virtual -Wformat=2)
    # GCC 12 reports std::string concatenations in optimised builds as
    # overlapping copies (a known false positive of its libstdc++).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
    # clang checks the lock annotations (platform/thread_annotations.h); a
    # member touched without its lock is an error in every clang build.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_compile_options(${target} PRIVATE -Wthread-safety -Werror=thread-safety)
    endif()
    if(MIRLE_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
