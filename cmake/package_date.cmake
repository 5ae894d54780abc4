# SPDX-License-Identifier: MIT
# Read by CPack before it packs. Every date in the package is SOURCE_DATE_EPOCH: the builder's
# own value when it is set, else the time of the last commit of the sources, as `git archive`
# wrote it into cmake/source_date_epoch or as git tells it in a clone. Without either the package
# carries the time of packing, and says so.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    return()
endif()

file(READ "${CPACK_WARDEN_SOURCE_DIR}/cmake/source_date_epoch" epoch)
string(STRIP "${epoch}" epoch)
if(NOT epoch MATCHES "^[0-9]+$")
    execute_process(COMMAND git -C "${CPACK_WARDEN_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
        set(epoch "")
    endif()
endif()

if(epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
else()
    message(WARNING "No commit time for the sources (neither a git archive nor a clone): the "
                    "package carries the time of packing. Set SOURCE_DATE_EPOCH to fix it.")
endif()
