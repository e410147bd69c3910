# update_readme_block(README HEADING OUTVAR): the first block of commands (lines indented by four
# spaces) of the section HEADING ("## ...") of the file README, without the indentation. A
# section without such a block is an error. Used by the install rules (the examples made from
# the README) and by the test that runs the block.
function(update_readme_block readme heading outvar)
    file(READ ${readme} text)
    string(FIND "${text}" "\n${heading}\n" start)
    if(start EQUAL -1)
        message(FATAL_ERROR "${readme} has no section \"${heading}\"")
    endif()
    string(LENGTH "\n${heading}\n" skip)
    math(EXPR start "${start} + ${skip}")
    string(SUBSTRING "${text}" ${start} -1 section)
    string(FIND "${section}" "\n## " end)
    if(NOT end EQUAL -1)
        string(SUBSTRING "${section}" 0 ${end} section)
    endif()
    if(NOT "${section}" MATCHES "\n\n((    [^\n]*\n)+)")
        message(FATAL_ERROR "the section \"${heading}\" of ${readme} has no indented block")
    endif()
    string(REGEX REPLACE "(^|\n)    " "\\1" block "${CMAKE_MATCH_1}")
    set(${outvar} "${block}" PARENT_SCOPE)
endfunction()
