# The Debian package of what the install rules install, made by cpack -G DEB; tools/package.sh
# makes it in a tree of its own. dpkg-shlibdeps (from dpkg-dev) works out the shared
# libraries it depends on (all but libsndfile and libsoxr, named below); a package without
# them would install and then fail to start, so cpack refuses to make one
# (cmake/CPack*.cmake).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME voxthin)
set(CPACK_PACKAGE_VENDOR "The voxthin developers")
set(CPACK_PACKAGE_CONTACT "The voxthin developers <maintainers@voxthin.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "change the sample rate of 8-bit Creative Voice (.VOC) files")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "voxthin changes the sample rate of 8-bit Creative Voice (.VOC) sound files,\n\
the format of Sound Blaster era games and tools: voxthin is a full-screen\n\
text program, voxthin-batch converts many files from the command line, and\n\
voxthin-info shows the blocks, rates and oddities of voice files.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs load libsndfile and libsoxr only when a source or a filter needs them, which
# dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsndfile1 (>= 1.0.28), libsoxr0 (>= 0.1.3)")
# Debian's programs are stripped; the package holds no debugging symbols.
set(CPACK_STRIP_FILES ON)

# The package's install runs in this tree and writes its install_manifest.txt, which then
# names the package's staged files instead of what `cmake --install` wrote: the checks put
# back the tree's own manifest (or its absence) once the package's install is done.
set(CPACK_VOXTHIN_MANIFEST ${PROJECT_BINARY_DIR}/install_manifest.txt)
set(CPACK_VOXTHIN_KEPT_MANIFEST ${PROJECT_BINARY_DIR}/CMakeFiles/install_manifest.before-cpack)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackBeforeInstall.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/CPackAfterInstall.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/CPackAfterPackage.cmake)
include(CPack)
