# `cmake --install build --prefix DIR` lays out a program folder in DIR, as build/bin is
# one: the programs, the language table, the skin, the web files, empty Logs/ and
# volumes/, and beside them the supervisor and a systemd unit that runs it from DIR.
# The default prefix is /opt/brevant.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /opt/brevant CACHE PATH "Program folder" FORCE)
endif()

install(TARGETS brevant brevant-printer brevant-rip brevant-job brevant-inspect RUNTIME DESTINATION .)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/resources/install/brevant-supervise DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/resources/Languages.csv DESTINATION .)
# Written by the build (the skin by skingen, the web files by the resources target).
install(DIRECTORY ${BREVANT_BIN_DIR}/Skins ${BREVANT_BIN_DIR}/http DESTINATION .)
install(DIRECTORY DESTINATION Logs)
install(DIRECTORY DESTINATION volumes)
# The unit names the folder the files are installed to, which `--prefix` may change at
# install time: it is written then.
install(CODE "
  set(BREVANT_PROGRAM_DIR \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/resources/install/brevant.service.in\"
                 \"${CMAKE_BINARY_DIR}/install/brevant.service\" @ONLY)
  file(INSTALL \"${CMAKE_BINARY_DIR}/install/brevant.service\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/systemd\")
")
