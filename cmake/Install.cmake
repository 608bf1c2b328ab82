# `cmake --install`: the host and the verifier in bin/, the native gauge
# modules in lib/tvk-gauges/ (where an installed panelhost finds them,
# relative to its own executable) and the examples in share/tvk-gauges/.
install(TARGETS panelhost gauge_verify RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The platform stand-in panelhost links is private to it: kept with the
# gauges and found through the executable's run path.
install(TARGETS gaugeplatform LIBRARY DESTINATION ${TVK_GAUGES_INSTALL_DIR})
set_target_properties(panelhost PROPERTIES INSTALL_RPATH "$ORIGIN/${TVK_GAUGES_FROM_BINDIR}")
install(TARGETS TVK_speed.dial TVK_lamp.press TVK_lamp.overspd LIBRARY DESTINATION ${TVK_GAUGES_INSTALL_DIR})
install(FILES host/examples/low-pass.csv host/examples/dial-sweep.csv host/examples/recorded.csv DESTINATION ${TVK_EXAMPLES_INSTALL_DIR})
# The example layout names the gauges in the build tree; the installed copy
# names them where they are installed.
file(RELATIVE_PATH gauges_from_examples "/prefix/${TVK_EXAMPLES_INSTALL_DIR}" "/prefix/${TVK_GAUGES_INSTALL_DIR}")
file(READ host/examples/panel.layout layout_text)
string(REPLACE "../../build/native/gauges" "${gauges_from_examples}" layout_text "${layout_text}")
file(WRITE "${PROJECT_BINARY_DIR}/installed/panel.layout" "${layout_text}")
install(FILES "${PROJECT_BINARY_DIR}/installed/panel.layout" DESTINATION ${TVK_EXAMPLES_INSTALL_DIR})
