# The Windows tree (scripts/build windows): cross-built with mingw-w64 against the Qt and hidapi
# of scripts/windows-toolchain, its tests run under Wine through CMAKE_CROSSCOMPILING_EMULATOR.
# Everything here stands in for what the Linux tree takes from the build machine's packages.

set(AEROLUX_WINDOWS_TOOLCHAIN "" CACHE PATH "Folder made by scripts/windows-toolchain")
if(NOT EXISTS "${AEROLUX_WINDOWS_TOOLCHAIN}/complete")
  message(FATAL_ERROR "AEROLUX_WINDOWS_TOOLCHAIN does not name a finished toolchain folder "
                      "(scripts/windows-toolchain prints it)")
endif()
set(AEROLUX_WINDOWS_QT "${AEROLUX_WINDOWS_TOOLCHAIN}/qt")

# The tests' programs run under Wine, in the tree's own prefix (scripts/wine-run makes it); the
# test scripts that start Windows programs themselves take the same command.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${PROJECT_SOURCE_DIR}/scripts/wine-run;${CMAKE_BINARY_DIR}/wineprefix")
endif()

# hidapi's header only: the library itself is loaded at run time by file name.
include_directories(SYSTEM "${AEROLUX_WINDOWS_TOOLCHAIN}/hidapi/include")

# QCoro is used header-only on Windows (Debian has no Windows build of its library): the task
# type, co_await on signals. Its headers are the ones the Linux tree uses.
find_path(AEROLUX_QCORO_INCLUDE qcoro/qcorotask.h PATHS /usr/include/qcoro6 NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(QCoro6::Core INTERFACE IMPORTED)
set_target_properties(QCoro6::Core PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES
    "${AEROLUX_QCORO_INCLUDE};${AEROLUX_QCORO_INCLUDE}/qcoro;${AEROLUX_QCORO_INCLUDE}/QCoro"
  INTERFACE_LINK_LIBRARIES Qt6::Core)
set(QCoro6_FOUND TRUE)
macro(qcoro_enable_coroutines)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fcoroutines>)
endmacro()

# GoogleTest from Debian's sources, built in this tree.
if(AEROLUX_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Its own CMake files also name the targets GTest::gtest and GTest::gmock.
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# The GCC and C++ run times are linked into each program and DLL of this tree, which then import no
# DLL of them (Qt's DLLs do: those DLLs are shipped, below).
add_link_options(-static-libgcc -static-libstdc++)

# The installation is one folder: the programs, the DLLs they load and Qt's plugin folders side by
# side (scripts/package windows installs the tree into it and makes the installer and zip of it).
set(CMAKE_INSTALL_BINDIR .)

# The DLLs and plugins the programs need at run time, beside them in bin/ and in the installation:
# Qt (and through it the mingw run time) and hidapi.dll; the tests' Qt6Test.dll in bin/ only.
set(aerolux_windows_runtime
  "${AEROLUX_WINDOWS_QT}/bin/Qt6Core.dll"
  "${AEROLUX_WINDOWS_QT}/bin/Qt6Gui.dll"
  "${AEROLUX_WINDOWS_QT}/bin/Qt6Network.dll"
  "${AEROLUX_WINDOWS_QT}/bin/Qt6Widgets.dll"
  "${AEROLUX_WINDOWS_TOOLCHAIN}/hidapi/hidapi.dll")
foreach(name libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
    OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE)
  cmake_path(NORMAL_PATH file)
  if(NOT IS_ABSOLUTE "${file}" OR NOT EXISTS "${file}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where its ${name} is")
  endif()
  list(APPEND aerolux_windows_runtime "${file}")
endforeach()
set(aerolux_windows_test_runtime "${AEROLUX_WINDOWS_QT}/bin/Qt6Test.dll")
set(aerolux_windows_plugins
  platforms/qwindows.dll
  platforms/qoffscreen.dll
  styles/qwindowsvistastyle.dll)
install(FILES ${aerolux_windows_runtime} DESTINATION ${CMAKE_INSTALL_BINDIR})
# Each file by its name in bin/ and the file it is copied from.
set(aerolux_windows_names)
set(aerolux_windows_sources)
foreach(file ${aerolux_windows_runtime} ${aerolux_windows_test_runtime})
  get_filename_component(name "${file}" NAME)
  list(APPEND aerolux_windows_names "${name}")
  list(APPEND aerolux_windows_sources "${file}")
endforeach()
foreach(plugin ${aerolux_windows_plugins})
  set(file "${AEROLUX_WINDOWS_QT}/plugins/${plugin}")
  list(APPEND aerolux_windows_names "${plugin}")
  list(APPEND aerolux_windows_sources "${file}")
  get_filename_component(folder "${plugin}" DIRECTORY)
  install(FILES "${file}" DESTINATION ${CMAKE_INSTALL_BINDIR}/${folder})
endforeach()
set(aerolux_windows_copied)
foreach(name source IN ZIP_LISTS aerolux_windows_names aerolux_windows_sources)
  add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/bin/${name}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${source}" "${CMAKE_BINARY_DIR}/bin/${name}"
    DEPENDS "${source}" VERBATIM)
  list(APPEND aerolux_windows_copied "${CMAKE_BINARY_DIR}/bin/${name}")
endforeach()
add_custom_target(aerolux_windows_runtime ALL DEPENDS ${aerolux_windows_copied})

# The program's icon, from the PNG sizes of the desktop icons (256 px kept as PNG, as Windows
# reads it): in the executables through aerolux_windows_program_resources, and in the installer
# and its shortcuts. Made when the tree is configured, so that the resource compiler finds it.
set(aerolux_icon_pngs)
foreach(size 16 24 32 48 64 128)
  list(APPEND aerolux_icon_pngs
    "${PROJECT_SOURCE_DIR}/packaging/icons/${size}x${size}/io.github.aerolux.Aerolux.png")
endforeach()
set(aerolux_icon_png_256 "${PROJECT_SOURCE_DIR}/packaging/icons/256x256/io.github.aerolux.Aerolux.png")
set(AEROLUX_WINDOWS_ICON "${CMAKE_BINARY_DIR}/packaging/windows/aerolux.ico")
find_program(AEROLUX_ICOTOOL icotool REQUIRED)
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/packaging/windows")
execute_process(
  COMMAND "${AEROLUX_ICOTOOL}" -c -o "${AEROLUX_WINDOWS_ICON}" ${aerolux_icon_pngs}
          -r "${aerolux_icon_png_256}"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "icotool could not make ${AEROLUX_WINDOWS_ICON}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${aerolux_icon_pngs} "${aerolux_icon_png_256}")
file(SHA256 "${AEROLUX_WINDOWS_ICON}" AEROLUX_WINDOWS_ICON_SHA256)

# Every program of the installation carries the icon, the application manifest and a version block
# (packaging/windows/aerolux.rc.in), made for it by aerolux_windows_program_resources.
set(AEROLUX_WINDOWS_MANIFEST "${PROJECT_SOURCE_DIR}/packaging/windows/aerolux.manifest")
# As packaging/copyright names them.
set(AEROLUX_COPYRIGHT_YEAR 2026)
set(AEROLUX_COPYRIGHT_HOLDER "The aerolux developers")
# `description` is the file description, by which Task Manager lists the running program.
function(aerolux_windows_program_resources target description)
  set(AEROLUX_RC_NAME "${target}")
  set(AEROLUX_RC_FILE_NAME "${target}.exe")
  set(AEROLUX_RC_DESCRIPTION "${description}")
  set(rc "${CMAKE_BINARY_DIR}/packaging/windows/${target}.rc")
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/aerolux.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
  # The resource compiler's dependencies do not name the files the resources take in.
  set_property(SOURCE "${rc}" APPEND PROPERTY OBJECT_DEPENDS "${AEROLUX_WINDOWS_MANIFEST}")
endfunction()
