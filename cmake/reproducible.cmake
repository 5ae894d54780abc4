# SPDX-License-Identifier: MIT
# Two builds of one commit give the same bytes, wherever the tree lies and whenever it is built.
# Included once by each CMake project of the tree (the main build and the Windows build), through
# warden_settings.cmake.
#
# The compilers write source and build folders into debug information, __FILE__ and the
# compilation directory: both are replaced by fixed names (the build folder's options come last,
# so they win where it lies inside the source tree).
get_filename_component(warden_source_root "${CMAKE_CURRENT_LIST_DIR}" DIRECTORY)
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${warden_source_root}=.>"
                    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=build>")

# MinGW's linker stamps each program with the time of the link (or SOURCE_DATE_EPOCH): leave
# the stamp at zero, as Windows allows, so it never depends on the builder's clock.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    add_link_options(-Wl,--no-insert-timestamp)
endif()

# Folders made by the install (and so in the package) get the usual mode whatever the builder's
# umask; the files have theirs from the install rules.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
