# Run by cpack once the package is made (see Package.cmake): a package whose Depends came
# out without what dpkg-shlibdeps works out (not even the C library: only the one library
# that Package.cmake names) would install and then fail to start, so it is removed and
# cpack fails.
foreach(package ${CPACK_PACKAGE_FILES})
  execute_process(COMMAND dpkg-deb --field ${package} Depends OUTPUT_VARIABLE depends
                  RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT depends MATCHES "(^|, )libc6 ")
    file(REMOVE ${package})
    message(FATAL_ERROR "${package} declares no dependencies (dpkg-deb status ${status}): "
                        "removed")
  endif()
endforeach()
