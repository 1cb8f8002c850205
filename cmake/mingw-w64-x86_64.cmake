# Cross build of the 64-bit Windows DLL with MinGW-w64 (POSIX thread model,
# so that std::thread and std::mutex are available). The DLL links the GCC
# runtime, the C++ library and winpthread statically: it needs only system
# DLLs. The exports and their ordinals come from src/api/VelkKVT2API.def.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KVT2_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KVT2_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KVT2_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KVT2_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KVT2_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Cross-built test programs run under wine.
find_program(KVT2_WINE NAMES wine64 wine HINTS /usr/lib/wine)
if(KVT2_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KVT2_WINE})
endif()

set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_DIR}/mingw-w64-rules.cmake")

get_filename_component(KVT2_WIN_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# Windows 7 and later; the exports are defined with __declspec(dllexport).
set(_kvt2_win_defs "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601 -DWIN32_LEAN_AND_MEAN -DNOMINMAX -DKVT2_BUILDING_DLL")
set(CMAKE_C_FLAGS_INIT "${_kvt2_win_defs}")
set(CMAKE_CXX_FLAGS_INIT "${_kvt2_win_defs}")

set(_kvt2_static "-static-libgcc -static-libstdc++ -static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_kvt2_static}")
# Only the DLL is a shared library in this tree: it takes the module
# definition file (names and ordinals 1..21) and makes an import library.
set(CMAKE_SHARED_LINKER_FLAGS_INIT
    "${_kvt2_static} ${KVT2_WIN_SOURCE_DIR}/src/api/VelkKVT2API.def")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_kvt2_static}")

# Sockets, ping and serial port of the platform layer.
set(CMAKE_C_STANDARD_LIBRARIES "-lws2_32 -lkernel32 -luser32 -ladvapi32" CACHE STRING "" FORCE)
set(CMAKE_CXX_STANDARD_LIBRARIES "-lws2_32 -lkernel32 -luser32 -ladvapi32" CACHE STRING "" FORCE)

# GoogleTest for the cross-built test suites (only used when tests are on).
set(CMAKE_PROJECT_VelkKVT2API_INCLUDE "${CMAKE_CURRENT_LIST_DIR}/mingw-w64-gtest.cmake")
