# `kvt2 serve`: a web server (cpp-httplib) with a JSON library (nlohmann-json)
# beside the scans. Both are Debian packages (scripts/setup). The library of
# the instrument needs neither; only the kvt2 tool links them. The Windows
# cross build has no cpp-httplib for its target: serve is left out there.
if(CMAKE_CROSSCOMPILING OR WIN32)
  set(_serve_default OFF)
else()
  set(_serve_default ON)
endif()
option(KVT2_SERVE "Build 'kvt2 serve' (needs cpp-httplib and nlohmann-json)" ${_serve_default})
set(KVT2_SERVE_BUILT FALSE)
if(KVT2_SERVE)
  find_package(nlohmann_json 3 CONFIG REQUIRED)
  # Debian's cpp-httplib ships a compiled library with a pkg-config file and
  # no CMake package; its compile definitions must match the library's build.
  find_package(httplib CONFIG QUIET)
  if(TARGET httplib::httplib)
    set(_httplib httplib::httplib)
  else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(KVT2_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    find_path(KVT2_HTTPLIB_INCLUDE httplib.h HINTS ${KVT2_HTTPLIB_INCLUDE_DIRS} REQUIRED)
    set(_httplib PkgConfig::KVT2_HTTPLIB)
  endif()

  set(_page_cpp ${CMAKE_CURRENT_BINARY_DIR}/ServePage.cpp)
  add_custom_command(OUTPUT ${_page_cpp}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/web/index.html -DOUTPUT=${_page_cpp}
            -DNAME=ServePage -P ${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/index.html ${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake
    COMMENT "Embedding the live page of kvt2 serve")
  add_library(kvt2serve_core STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/ClientQueue.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/EventStream.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/InstrumentMonitor.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ListenAddress.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/MetricsText.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ReconnectBackoff.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ServeCommand.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ServeJson.cpp
    ${_page_cpp})
  target_include_directories(kvt2serve_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(kvt2serve_core PUBLIC kvt2tool_core nlohmann_json::nlohmann_json ${_httplib} Threads::Threads)
  set(KVT2_SERVE_BUILT TRUE)
endif()
