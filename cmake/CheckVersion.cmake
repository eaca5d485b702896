cmake_minimum_required(VERSION 3.25)
# cmake -DHOLVANTA_SOURCE_DIR=<repo> -DHOLVANTA_VERSION=<project version> -P CheckVersion.cmake
#
# The project version (read from web/package.json at configure time) is the one the program is built
# with; the lock file states it again for npm, and a stale build folder may hold an older one. Fails
# when any of them differs.
set(mismatches)
function(expect_version what actual)
  if(NOT actual STREQUAL HOLVANTA_VERSION)
    set(mismatches ${mismatches} "${what} states \"${actual}\", the project ${HOLVANTA_VERSION}" PARENT_SCOPE)
  endif()
endfunction()

file(READ ${HOLVANTA_SOURCE_DIR}/web/package.json package)
string(JSON version ERROR_VARIABLE err GET "${package}" version)
expect_version("web/package.json" "${version}")

file(READ ${HOLVANTA_SOURCE_DIR}/web/package-lock.json lock)
string(JSON version ERROR_VARIABLE err GET "${lock}" version)
expect_version("web/package-lock.json" "${version}")
string(JSON version ERROR_VARIABLE err GET "${lock}" packages "" version)
expect_version("web/package-lock.json (packages \"\")" "${version}")

if(mismatches)
  list(JOIN mismatches "\n" text)
  message(FATAL_ERROR "The version differs:\n${text}")
endif()
message(STATUS "web/package.json and its lock file state ${HOLVANTA_VERSION}")
