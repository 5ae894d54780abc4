# SPDX-License-Identifier: MIT
# Run by CPack after the install into its staging folder and before the Debian package is made:
# compresses the manual pages and adds the copyright file and the changelog (of a native
# package), as Debian asks.
file(GLOB staged_roots "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(root ${staged_roots})
    if(IS_DIRECTORY "${root}/usr/share/man/man1")
        set(usr "${root}/usr")
    endif()
endforeach()
if(NOT usr)
    message(FATAL_ERROR "no staged /usr/share/man/man1 under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()

file(GLOB pages "${usr}/share/man/man1/*.1")
foreach(page ${pages})
    execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(doc "${usr}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CPACK_WARDEN_DEBIAN_DIR}/copyright" "${doc}/copyright")
file(COPY_FILE "${CPACK_WARDEN_DEBIAN_DIR}/changelog" "${doc}/changelog")
execute_process(COMMAND gzip -9nf "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
# The folders made here would have the modes that the packer's umask decides, and the copies
# the checkout's: they get the usual ones.
file(CHMOD "${usr}/share/doc" "${doc}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(CHMOD "${doc}/copyright" "${doc}/changelog.gz"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
