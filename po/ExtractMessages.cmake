# Extracts the messages that the sources mark with tr() and trn() into a template (.pot).
#   cmake -DSOURCE_DIR=TOP -DVERSION=V -DXGETTEXT=xgettext -DOUTPUT=FILE.pot -P ExtractMessages.cmake
# The sources are the programs' folders (platform/, update/, tools/), in the order of their
# paths, so that the template does not depend on the order the file system lists them in.
foreach(variable SOURCE_DIR VERSION XGETTEXT OUTPUT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "ExtractMessages.cmake: ${variable} is not given")
    endif()
endforeach()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/platform/*.cpp ${SOURCE_DIR}/platform/*.h
    ${SOURCE_DIR}/update/*.cpp ${SOURCE_DIR}/update/*.h
    ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.h)
list(SORT sources)
# Only tr(), trn() and trNoop() mark a message ("--keyword" alone drops xgettext's own keywords); a
# comment that starts with "TRANSLATORS:" just before a message goes with it into the template.
execute_process(
    COMMAND ${XGETTEXT} --language=C++ --from-code=UTF-8 --keyword --keyword=tr
            --keyword=trn:1,2 --keyword=trNoop --add-comments=TRANSLATORS: --add-location=file
            --package-name=korvel-update --package-version=${VERSION} --output=${OUTPUT}
            ${sources}
    WORKING_DIRECTORY ${SOURCE_DIR}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "xgettext failed (${result})")
endif()
