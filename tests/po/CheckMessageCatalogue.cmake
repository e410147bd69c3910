# Checks the message catalogues against the sources: the template is extracted again from the
# sources, then
# - every message of the sources has its translation in each catalogue (not fuzzy, not empty),
#   and each catalogue holds no message the sources no longer have;
# - po/korvel-update.pot holds exactly the messages of the sources (regenerate it with the target
#   po-update);
# - each catalogue compiles, its translations having the directives (%s, %N$s) of their message.
#   cmake -DSOURCE_DIR=TOP -DWORK_DIR=DIR -DVERSION=V -DXGETTEXT=.. -DMSGCMP=.. -DMSGFMT=..
#         -DLANGUAGES=ru -P CheckMessageCatalogue.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(extracted ${WORK_DIR}/extracted.pot)
execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DVERSION=${VERSION}
            -DXGETTEXT=${XGETTEXT} -DOUTPUT=${extracted}
            -P ${SOURCE_DIR}/po/ExtractMessages.cmake
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the messages cannot be extracted from the sources")
endif()

set(failures 0)
# check(WHAT COMMAND...): runs the command; its messages and WHAT when it fails.
function(check what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out
        ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
        message("${out}")
        message(SEND_ERROR "${what}")
    endif()
endfunction()

foreach(language ${LANGUAGES})
    set(catalogue ${SOURCE_DIR}/po/${language}.po)
    check("po/${language}.po lacks the translation of the messages above"
        ${MSGCMP} --no-fuzzy-matching ${catalogue} ${extracted})
    check("po/${language}.po holds messages the sources no longer have (above)"
        ${MSGCMP} --no-fuzzy-matching --use-untranslated ${extracted} ${catalogue})
    check("po/${language}.po does not compile"
        ${MSGFMT} --check --output-file=${WORK_DIR}/${language}.mo ${catalogue})
endforeach()
check("po/korvel-update.pot lacks messages of the sources (above): run po-update"
    ${MSGCMP} --no-fuzzy-matching --use-untranslated ${SOURCE_DIR}/po/korvel-update.pot
    ${extracted})
check("po/korvel-update.pot holds messages the sources no longer have (above): run po-update"
    ${MSGCMP} --no-fuzzy-matching --use-untranslated ${extracted}
    ${SOURCE_DIR}/po/korvel-update.pot)
