# Where `cmake --install` puts things (see cmake/Install.cmake); panelhost
# needs the gauges' folder relative to its own to find them once installed.
include(GNUInstallDirs)
set(TVK_GAUGES_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/tvk-gauges")
set(TVK_EXAMPLES_INSTALL_DIR "${CMAKE_INSTALL_DATADIR}/tvk-gauges/examples")
file(RELATIVE_PATH TVK_GAUGES_FROM_BINDIR "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${TVK_GAUGES_INSTALL_DIR}")
