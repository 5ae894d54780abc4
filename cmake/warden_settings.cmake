# SPDX-License-Identifier: MIT
# The language, warning and reproducibility settings of every build of the project: the Linux
# build (the root CMakeLists.txt) and the MinGW build of the Windows programs (windows/programs)
# include this file. The DOS programs take their own flags on top (wdset/dos).
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
add_compile_options(-Wall -Wextra)
include(${CMAKE_CURRENT_LIST_DIR}/reproducible.cmake)
