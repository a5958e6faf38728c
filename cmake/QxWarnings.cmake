# Strict warnings for the project's own targets; errors in debug builds.
function(qx_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
  if(QX_WERROR OR CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# For the libraries and programs (not the tests, benchmarks and fuzzers): every change
# between text and bytes names its encoding. Without these Qt turns a char* or a
# QByteArray into a QString (and back) as UTF-8 unasked, which is wrong for the file
# formats' code pages and the wire's Latin-1 and hides which one a place means.
function(qx_explicit_text_encoding target)
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
endfunction()
