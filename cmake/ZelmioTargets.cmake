# Compile settings shared by every target of our own.
if(ZELMIO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "ZELMIO_FUZZ needs clang: configure with CC=clang CXX=clang++")
    endif()
    # Every library is instrumented for coverage; only the fuzz programs link libFuzzer's main.
    # clang 14's function sanitizer misreads the calls QCoro makes through coroutine frames.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                        -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(ZELMIO_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

function(zelmio_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Werror)
    target_compile_definitions(${target} PRIVATE
        QT_NO_URL_CAST_FROM_STRING
        QT_NO_CAST_FROM_ASCII
        QT_NO_CAST_FROM_BYTEARRAY
        QT_USE_QSTRINGBUILDER)
endfunction()
