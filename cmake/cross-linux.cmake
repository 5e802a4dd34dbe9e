# Cross-compiling Velkid on a Debian amd64 machine for another Linux processor, with the target's
# libraries installed beside the host's (multiarch: /usr/lib/<triplet>). Used by
# scripts/cross-build.sh with -DVELKID_CROSS_ARCH=aarch64 or s390x. The tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${VELKID_CROSS_ARCH})
set(triplet ${VELKID_CROSS_ARCH}-linux-gnu)
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
set(CMAKE_FIND_ROOT_PATH /usr/${triplet} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_PREFIX_PATH /usr/lib/${triplet}/cmake)
# Qt's code generators (moc, rcc, uic) are the host's.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${VELKID_CROSS_ARCH};-L;/usr/${triplet})
