# Read by cpack for each package it makes, before the package's install (see Package.cmake).
# The tools that work out the package's dependencies must be there: without dpkg-shlibdeps
# cpack would make a package that declares none.
foreach(tool dpkg-shlibdeps file)
  find_program(VOXTHIN_${tool}_PROGRAM ${tool})
  if(NOT VOXTHIN_${tool}_PROGRAM)
    message(FATAL_ERROR "${tool} is missing: it works out the shared libraries the package "
                        "depends on (Debian packages dpkg-dev and file; tools/package.sh "
                        "installs them)")
  endif()
endforeach()

# The tree's own install manifest, kept until the package's install has overwritten it.
file(REMOVE ${CPACK_VOXTHIN_KEPT_MANIFEST} ${CPACK_VOXTHIN_KEPT_MANIFEST}.none)
if(EXISTS ${CPACK_VOXTHIN_MANIFEST})
  file(COPY_FILE ${CPACK_VOXTHIN_MANIFEST} ${CPACK_VOXTHIN_KEPT_MANIFEST})
else()
  file(TOUCH ${CPACK_VOXTHIN_KEPT_MANIFEST}.none)
endif()
