# What is installed, as Debian lays it out.

# voxthin_gzipped(SOURCE OUTPUT): OUTPUT, in the build tree, is SOURCE compressed as Debian
# wants it: gzip at its best compression, without a time stamp or name, so that the same
# source gives the same bytes.
function(voxthin_gzipped source output)
  add_custom_command(OUTPUT ${output} COMMAND gzip -9nc ${source} > ${output}
                     DEPENDS ${source} VERBATIM)
  get_filename_component(name ${output} NAME)
  add_custom_target(voxthin-gzip-${name} ALL DEPENDS ${output})
endfunction()

# voxthin_install_program(TARGET): the program in bin, its manual page docs/TARGET.1 in
# section 1, and the bash completion under its name. One call per installed program.
function(voxthin_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A stripped install (the package's, or cmake --install --strip) also drops the
  # compiler's notes, as Debian strips its programs.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${target}\"
                      RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"${CMAKE_STRIP} failed on ${target}: \${status}\")
      endif()
    endif()")
  set(page ${PROJECT_BINARY_DIR}/docs/${target}.1.gz)
  voxthin_gzipped(${PROJECT_SOURCE_DIR}/docs/${target}.1 ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/completion/voxthin.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${target})
endfunction()
