# SPDX-License-Identifier: MIT
# Run by CPack after it has made the package. CPack gives each member of the .deb's ar archive
# (debian-binary, control.tar.gz, data.tar.gz) the mode of its own temporary file, which the
# packer's umask decides; here each becomes 100644, as dpkg-deb writes them, so that the
# package's bytes do not depend on the umask. An ar member's header is text: name (16 bytes),
# date (12), owner (6), group (6), mode (8), size (10), the mark "`\n"; its data is padded to
# an even length.
foreach(package ${CPACK_PACKAGE_FILES})
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    file(SIZE "${package}" total)
    set(offset 8)
    while(offset LESS total)
        file(READ "${package}" header OFFSET ${offset} LIMIT 60)
        string(SUBSTRING "${header}" 58 2 mark)
        string(SUBSTRING "${header}" 48 10 size)
        string(STRIP "${size}" size)
        if(NOT mark STREQUAL "`\n" OR NOT size MATCHES "^[0-9]+$")
            message(FATAL_ERROR "${package}: no ar member header at byte ${offset}")
        endif()
        math(EXPR mode_offset "${offset} + 40")
        execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "100644  "
                        COMMAND dd "of=${package}" bs=1 seek=${mode_offset} conv=notrunc status=none
                        COMMAND_ERROR_IS_FATAL ANY)
        math(EXPR offset "${offset} + 60 + ${size} + ${size} % 2")
    endwhile()
endforeach()
