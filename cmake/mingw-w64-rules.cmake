# Loaded after CMake's Windows platform rules: the DLL and its import library
# carry the library's own name (VelkKVT2API.dll, VelkKVT2API.lib), without
# the "lib" prefix MinGW would add.
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_IMPORT_LIBRARY_PREFIX "")
set(CMAKE_IMPORT_LIBRARY_SUFFIX ".lib")
