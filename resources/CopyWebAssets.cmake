# Copies the web pages' assets from an npm install (scripts/fetch-web) into the program's
# http folder:  cmake -DNPM_DIR=<folder holding node_modules> -DHTTP_DIR=<bin/http> -P CopyWebAssets.cmake
# Without an npm install it does nothing: the program still builds and runs, and pages
# show without their styles.
set(_bs ${NPM_DIR}/node_modules/bootstrap/dist)
set(_jq ${NPM_DIR}/node_modules/jquery/dist)
if(NOT EXISTS ${_bs}/css/bootstrap.min.css OR NOT EXISTS ${_jq}/jquery.min.js)
  message(STATUS "Web assets not fetched (run scripts/fetch-web); the http folder keeps what it has")
  return()
endif()
file(MAKE_DIRECTORY ${HTTP_DIR}/css ${HTTP_DIR}/js ${HTTP_DIR}/fonts)
file(COPY ${_bs}/css/bootstrap.min.css ${_bs}/css/bootstrap-theme.min.css DESTINATION ${HTTP_DIR}/css)
file(COPY ${_bs}/js/bootstrap.min.js DESTINATION ${HTTP_DIR}/js)
file(GLOB _fonts ${_bs}/fonts/glyphicons-halflings-regular.*)
file(COPY ${_fonts} DESTINATION ${HTTP_DIR}/fonts)
# The pages name jQuery by its version.
configure_file(${_jq}/jquery.min.js ${HTTP_DIR}/js/jquery-3.3.1.min.js COPYONLY)
