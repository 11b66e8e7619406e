# CPack settings for the Debian package (cpack -G DEB, run by scripts/package). The package holds
# what `cmake --install` puts under the prefix; configure the tree with CMAKE_INSTALL_PREFIX=/usr
# so that the paths written into the man page match where the package puts the files.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME aerolux)
set(CPACK_PACKAGE_VENDOR "The aerolux developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console for the Ventaro USB fan")
# Lines of the extended description stay under 80 columns; an empty line is a paragraph break.
set(CPACK_PACKAGE_DESCRIPTION "\
aerolux is a desktop console for the Ventaro USB fan (USB vendor 0x0716) and
the maker's meters. It shows the fan's live readings (gear, PWM duty, supply
and battery voltage, battery current) as values and as a rolling chart,
switches gears, sets a gear's PWM duty, uploads a ten-point natural-wind curve
edited by dragging its points, and logs every command it sends.

The package includes a udev rule that gives the user at the seat access to the
fan, and a device simulator that lets the console be tried without hardware:
start it with AEROLUX_HIDAPI set to the simulator library (see aerolux(1)).")
set(CPACK_PACKAGE_CONTACT "aerolux maintainers <maintainers@users.noreply.c-seed-c44525f2.example>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
# dpkg-shlibdeps finds Qt, QCoro and the C++ run time from the linked libraries. hidapi is opened
# with dlopen at start-up, so it is named by hand: either back end will do.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libhidapi-hidraw0 | libhidapi-libusb0")
# Qt's X11 platform plugin comes with libqt6gui6; Wayland sessions want Qt's own Wayland plugin.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The maintainer scripts apply the udev rule to the devices already plugged in (and take it away on
# removal); they do nothing where no udev daemon runs.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/postinst ${CMAKE_CURRENT_LIST_DIR}/postrm)

include(CPack)
