# `cmake --install build/<preset> --prefix <p>` installs the IDE with its SDK; `cpack -G DEB` in
# the build folder makes the same into a Debian package under /usr. Below the prefix:
#   bin/hostide, bin/bplrc                the IDE, and the resource compiler of the SDK
#   lib/hearth/                           the IDE's own packages, its package checker bplcheck,
#                                         the expert and the samples (hostide's first packages),
#                                         libhearthgraphviz.so (opened when a graph is drawn)
#   lib/hearth/packages/                  the generated suite
#   include/hearth/                       the public headers of rtl250, vcl250, designide250
#   lib/cmake/HearthSDK/                  find_package(HearthSDK): hearth_add_package and the
#                                         imported targets Hearth::rtl250 and the others
#   share/applications, share/icons       hostide's desktop entry and icon
# lib/hearth holds what the build's bin/ holds, so hostide finds everything where it finds its
# own packages in either. Run paths are relative ($ORIGIN), so the tree still runs when moved.

file(RELATIVE_PATH hearth_bin_to_packages /${CMAKE_INSTALL_BINDIR} /${HEARTH_INSTALL_PACKAGEDIR})
set(hearth_ide_libraries rtl250 vcl250 designide250)
set(hearth_first_packages QVRVorizevUzuvidXE102 CwbDataRtl250 CwbDataDcl250 CwbChartRtl250)
get_target_property(hearth_suite CwbSuite MANUALLY_ADDED_DEPENDENCIES)

set_target_properties(hostide PROPERTIES INSTALL_RPATH "$ORIGIN/${hearth_bin_to_packages}")
set_target_properties(bplcheck ${hearth_ide_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
# Libraries of the system outside the loader's default folders (Graphviz's plug-ins) stay
# where they are found; only what the tree builds moves with it.
set_target_properties(hostide bplcheck ${hearth_ide_libraries} ${hearth_first_packages}
  ${hearth_suite} hearthgraphviz PROPERTIES INSTALL_RPATH_USE_LINK_PATH ON)

install(TARGETS hostide RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS bplcheck RUNTIME DESTINATION ${HEARTH_INSTALL_PACKAGEDIR})
install(TARGETS ${hearth_first_packages} LIBRARY DESTINATION ${HEARTH_INSTALL_PACKAGEDIR})
# Found where rtl250.bpl is (platform/graph), so beside it.
install(TARGETS hearthgraphviz LIBRARY DESTINATION ${HEARTH_INSTALL_PACKAGEDIR})
install(TARGETS ${hearth_suite} LIBRARY DESTINATION ${HEARTH_INSTALL_PACKAGEDIR}/packages)
list(GET hearth_suite 0 hearth_suite_first)
get_target_property(hearth_suite_dir ${hearth_suite_first} LIBRARY_OUTPUT_DIRECTORY)
install(FILES ${hearth_suite_dir}/Packages.ini DESTINATION ${HEARTH_INSTALL_PACKAGEDIR}/packages
  OPTIONAL)

install(FILES ${PROJECT_SOURCE_DIR}/ide/desktop/hostide.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/ide/desktop/hostide.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The SDK. The headers are the ones the interface stamp hashes (cmake/Bpl.cmake), each in the
# folder it has below its library's include folder.
install(TARGETS ${hearth_ide_libraries} designide250_headers EXPORT HearthSDKTargets
  LIBRARY DESTINATION ${HEARTH_INSTALL_PACKAGEDIR})
install(TARGETS bplrc EXPORT HearthSDKTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(header name IN ZIP_LISTS VU_PUBLIC_HEADERS VU_PUBLIC_HEADER_NAMES)
  get_filename_component(folder "${name}" DIRECTORY)
  install(FILES ${header} DESTINATION ${HEARTH_INSTALL_INCLUDEDIR}/${folder})
endforeach()

include(CMakePackageConfigHelpers)
set(hearth_sdk_dir ${CMAKE_BINARY_DIR}/HearthSDK)
configure_file(${CMAKE_CURRENT_LIST_DIR}/HearthSDKConfig.cmake.in
  ${hearth_sdk_dir}/HearthSDKConfig.cmake @ONLY)
write_basic_package_version_file(${hearth_sdk_dir}/HearthSDKConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${hearth_sdk_dir}/HearthSDKConfig.cmake ${hearth_sdk_dir}/HearthSDKConfigVersion.cmake
  ${CMAKE_CURRENT_LIST_DIR}/HearthPackage.cmake ${CMAKE_CURRENT_LIST_DIR}/BplInterfaceStamp.cpp
  DESTINATION ${HEARTH_INSTALL_CMAKEDIR})
install(FILES ${VU_GENERATED_INCLUDE_DIR}/vu/InterfaceStamp.hpp
  DESTINATION ${HEARTH_INSTALL_CMAKEDIR}/vu)
install(EXPORT HearthSDKTargets NAMESPACE Hearth:: DESTINATION ${HEARTH_INSTALL_CMAKEDIR})

# The Debian package: what it depends on is read from the binaries (dpkg-shlibdeps, package
# dpkg-dev); the IDE's own libraries are private to it and carry no shared-library information.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hearth-ide)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Hearth")
set(CPACK_PACKAGE_CONTACT "The Hearth IDE team <hearth-ide@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Hearth IDE with the Vorizev Uzuvid package browser, and the SDK to build packages for it")
set(CPACK_PACKAGE_DESCRIPTION "hostide loads package modules (.bpl) and puts their components
on its palette; the Vorizev Uzuvid expert browses every package it knows.
The SDK (headers, the resource compiler bplrc and the CMake package HearthSDK)
builds packages for it.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What building a package against the SDK takes.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cmake, g++, qt6-base-dev")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Folders of the package as dpkg-shlibdeps sees them: below the package's root.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${HEARTH_INSTALL_PACKAGEDIR}
  usr/${HEARTH_INSTALL_PACKAGEDIR}/packages)
set(CPACK_STRIP_FILES ON)
include(CPack)
