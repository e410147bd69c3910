# Installs BUILD_DIR under PREFIX and runs the README's block of commands of "Before the update"
# as it stands, with bash -e, from a folder laid out as the top of the tree after scripts/demo
# (build-release/sample-package, no build/), which holds the sample release package the
# install put among the examples; the installed programs come first on PATH. Every command must
# exit with 0; afterwards the dry run's script is written, and the rehearsal has found every file
# of the package, the conversion library too, which the example reaches through its link to the
# private libraries.
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DPREFIX=... -DWORK_DIR=... -P RunReadmeExamples.cmake
include(${SOURCE_DIR}/cmake/ReadmeBlock.cmake)

file(REMOVE_RECURSE ${PREFIX} ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${error}")
endif()

set(examples ${PREFIX}/share/doc/korvel-update/examples)
file(MAKE_DIRECTORY ${WORK_DIR}/build-release ${WORK_DIR}/tmp)
file(CREATE_LINK ${examples}/sample-package ${WORK_DIR}/build-release/sample-package SYMBOLIC)

update_readme_block(${SOURCE_DIR}/README.md
    "## Before the update: dry run, rehearsal, version history" block)
file(WRITE ${WORK_DIR}/readme-block.sh "${block}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env PATH=${PREFIX}/bin:$ENV{PATH} TMPDIR=${WORK_DIR}/tmp
            bash -e readme-block.sh
    WORKING_DIRECTORY ${WORK_DIR}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the README's block ended with status ${status}:\n${block}\n"
        "output:\n${output}\nerrors:\n${error}")
endif()

set(script ${WORK_DIR}/tmp/sample-site/update.sql)
if(NOT EXISTS ${script})
    message(FATAL_ERROR "the dry run wrote no script ${script}:\n${output}")
endif()
# A release package's file that is missing is only a run log entry, so the status alone would
# not tell that the rehearsal found the conversion library through the example's link.
if(output MATCHES "Не найден файл")
    message(FATAL_ERROR "a file of the installed sample package was not found:\n${output}")
endif()
