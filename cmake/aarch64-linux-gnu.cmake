# Cross-compiling for Linux on ARM64 with Debian's cross compiler (g++-aarch64-linux-gnu).
# Libraries come from Debian's multiarch :arm64 packages; GoogleTest is built from the
# sources Debian ships (tools/build-arm64 does that). Test programs, and anything CMake runs
# at build time (GoogleTest's test discovery), run under qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# The target's libraries and headers only; the host's programs (python3, pkg-config).
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# pkg-config answers for the :arm64 packages, not the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# The programs load the multiarch :arm64 C and C++ libraries (/lib/aarch64-linux-gnu), as on
# an ARM64 machine. Not "-L /usr/aarch64-linux-gnu": that mixes the cross compiler's copy of
# the C library with the multiarch one, and threads and fork then hang under qemu.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
