# Run by cpack once the package's files are staged (see Package.cmake): the tree's install
# manifest is put back as it was before, or removed if there was none.
if(EXISTS ${CPACK_VOXTHIN_KEPT_MANIFEST})
  file(RENAME ${CPACK_VOXTHIN_KEPT_MANIFEST} ${CPACK_VOXTHIN_MANIFEST})
elseif(EXISTS ${CPACK_VOXTHIN_KEPT_MANIFEST}.none)
  file(REMOVE ${CPACK_VOXTHIN_MANIFEST} ${CPACK_VOXTHIN_KEPT_MANIFEST}.none)
endif()
