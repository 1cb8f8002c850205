# Installs the build tree into a scratch prefix, builds the consumer against
# it with find_package and with pkg-config, and runs both.
set(prefix ${BIN}/install-test/prefix)
set(work ${BIN}/install-test)
file(REMOVE_RECURSE ${work})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BIN} --prefix ${prefix}
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(rc)
  message(FATAL_ERROR "install failed")
endif()
foreach(f include/VelkKVT2API.h lib/libVelkKVT2API.so lib/libVelkKVT2API.so.3
          lib/cmake/VelkKVT2API/VelkKVT2APIConfig.cmake lib/pkgconfig/VelkKVT2API.pc)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

set(expected "VelkKVT2API 3.6 20210420|VelkKVT2 Error, No error - successful operation.")

# The program's first line (the library may add its diagnostic lines after it).
function(first_line text out)
  string(FIND "${text}" "\n" nl)
  if(nl GREATER -1)
    string(SUBSTRING "${text}" 0 ${nl} text)
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SRC}/tests/install/consumer -B ${work}/cmake
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER_LAUNCHER= RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${work}/cmake RESULT_VARIABLE rc OUTPUT_QUIET)
endif()
if(rc)
  message(FATAL_ERROR "consumer did not build with find_package")
endif()
execute_process(COMMAND ${work}/cmake/consumer OUTPUT_VARIABLE out RESULT_VARIABLE rc
  OUTPUT_STRIP_TRAILING_WHITESPACE)
first_line("${out}" out)
if(rc OR NOT out STREQUAL expected)
  message(FATAL_ERROR "find_package consumer printed '${out}' (exit ${rc})")
endif()

find_program(PKG_CONFIG pkg-config)
find_program(CC NAMES cc gcc)
if(PKG_CONFIG AND CC)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs VelkKVT2API OUTPUT_VARIABLE flags
    RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(rc)
    message(FATAL_ERROR "pkg-config does not know VelkKVT2API")
  endif()
  separate_arguments(flags)
  execute_process(COMMAND ${CC} ${SRC}/tests/install/consumer/main.c ${flags}
    -Wl,-rpath,${prefix}/lib -o ${work}/pc-consumer RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "consumer did not build with pkg-config flags: ${flags}")
  endif()
  execute_process(COMMAND ${work}/pc-consumer OUTPUT_VARIABLE out RESULT_VARIABLE rc
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  first_line("${out}" out)
  if(rc OR NOT out STREQUAL expected)
    message(FATAL_ERROR "pkg-config consumer printed '${out}' (exit ${rc})")
  endif()
endif()
message(STATUS "installed tree works: ${out}")
