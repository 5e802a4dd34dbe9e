# Cross-compiling Velkid on a Debian amd64 machine for another Linux processor. Used by
# scripts/cross-build.sh with -DVELKID_CROSS_ARCH=aarch64 or s390x. The target's libraries are
# either installed beside the host's (multiarch: /usr/lib/<triplet>), or unpacked into a folder of
# their own, given as VELKID_CROSS_SYSROOT (the Debian packages opened with dpkg -x). The tests
# run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${VELKID_CROSS_ARCH})
set(triplet ${VELKID_CROSS_ARCH}-linux-gnu)
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Qt's code generators (moc, rcc, uic) are the host's.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
# So are its translation tools (lupdate, lrelease, for the window's catalogue): a package of
# programs only, which the target's folders do not hold.
set(Qt6LinguistTools_DIR ${QT_HOST_PATH_CMAKE_DIR}/Qt6LinguistTools CACHE PATH
    "The host's Qt Linguist tools")
if(VELKID_CROSS_SYSROOT)
  set(root ${VELKID_CROSS_SYSROOT})
  set(CMAKE_FIND_ROOT_PATH ${root} /usr/${triplet})
  set(CMAKE_PREFIX_PATH ${root}/usr/lib/${triplet}/cmake)
  # The unpacked headers come before the host's /usr/include, which the cross compiler also reads.
  set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${root}/usr/include/${triplet} ${root}/usr/include)
  set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${root}/usr/include/${triplet} ${root}/usr/include)
  # The libraries the unpacked ones need in turn are found there too.
  set(link "-Wl,-rpath-link,${root}/usr/lib/${triplet}:${root}/lib/${triplet}")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "${link}")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link}")
  # The unpacked folder holds the target's own C library and loader as well.
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${VELKID_CROSS_ARCH};-L;${root})
else()
  set(CMAKE_FIND_ROOT_PATH /usr/${triplet} /)
  set(CMAKE_PREFIX_PATH /usr/lib/${triplet}/cmake)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${VELKID_CROSS_ARCH};-L;/usr/${triplet})
endif()
