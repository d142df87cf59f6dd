# SPDX-License-Identifier: GPL-3.0-or-later
# Installation on Linux: the program, its manual page, its bash completion, and a desktop entry with
# its icon that lets a file manager drop WAV files onto it. Paths follow GNUInstallDirs, so
# `cmake --install build --prefix /usr` and DESTDIR staging work as usual.
include(GNUInstallDirs)

install(TARGETS tunekite-packwerk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The manual page's header names the version, which comes from the project.
configure_file(${CMAKE_SOURCE_DIR}/share/tunekite-packwerk.1.in ${CMAKE_BINARY_DIR}/tunekite-packwerk.1 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tunekite-packwerk.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/share/tunekite-packwerk.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/share/icons/hicolor/scalable/apps/tunekite-packwerk.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Found by bash-completion when the program's name is first completed.
install(FILES ${CMAKE_SOURCE_DIR}/share/bash-completion/tunekite-packwerk
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
