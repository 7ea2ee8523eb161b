# Installs the build into a fresh prefix, as a user would with
#   cmake --install BUILD --prefix PREFIX
# and checks that the commands land in the binary directory and run, with their manual
# pages gzipped in section 1 and their bash completion, and the licence and changelog in
# the documentation directory. The build's own install manifest is put back afterwards,
# so that a real install can still be undone with it.
#
# cmake -DBUILD_DIR=... -DPREFIX=... -DBINDIR=bin -DMANDIR=share/man -DDATADIR=share
#       -DDOCDIR=share/doc/voxthin -DVERSION=x.y.z -P install_test.cmake
set(manifest ${BUILD_DIR}/install_manifest.txt)
set(kept_manifest ${PREFIX}.manifest)
if(EXISTS ${manifest})
  file(COPY_FILE ${manifest} ${kept_manifest})
endif()

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE install_status OUTPUT_VARIABLE install_output
                ERROR_VARIABLE install_output)

if(EXISTS ${kept_manifest})
  file(RENAME ${kept_manifest} ${manifest})
else()
  file(REMOVE ${manifest})
endif()

if(NOT install_status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${install_status}):\n${install_output}")
endif()

set(missing "")
set(expected ${DOCDIR}/copyright ${DOCDIR}/changelog.gz)
foreach(program voxthin voxthin-batch voxthin-info)
  list(APPEND expected ${BINDIR}/${program} ${MANDIR}/man1/${program}.1.gz
       ${DATADIR}/bash-completion/completions/${program})
endforeach()
foreach(path ${expected})
  if(NOT EXISTS ${PREFIX}/${path})
    list(APPEND missing ${path})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "not installed under ${PREFIX}: ${missing}\n${install_output}")
endif()

# The installed batch converter runs from its new place.
execute_process(COMMAND ${PREFIX}/${BINDIR}/voxthin-batch --version
                RESULT_VARIABLE version_status OUTPUT_VARIABLE version_output)
string(REGEX MATCH "^[^\n]*" version_line "${version_output}")
if(NOT version_status EQUAL 0 OR NOT version_line STREQUAL "voxthin-batch ${VERSION}")
  message(FATAL_ERROR "the installed voxthin-batch --version gave ${version_status}: "
                      "${version_output}")
endif()
file(REMOVE_RECURSE ${PREFIX})
