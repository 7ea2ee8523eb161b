# Compiles through ccache where it is installed, unless the build names a launcher of its
# own. The precompiled test header is only cached when ccache may ignore the macros
# defined around it and its time stamps (ccache's "sloppiness" for precompiled headers).
option(VOXTHIN_CCACHE "Compile through ccache when it is installed" ON)
if(VOXTHIN_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  # The path is kept in the cache: a ccache removed since is looked for again, and the
  # tree compiles without it meanwhile.
  if(VOXTHIN_CCACHE_PROGRAM AND NOT EXISTS "${VOXTHIN_CCACHE_PROGRAM}")
    unset(VOXTHIN_CCACHE_PROGRAM CACHE)
  endif()
  find_program(VOXTHIN_CCACHE_PROGRAM ccache)
  if(VOXTHIN_CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${VOXTHIN_CCACHE_PROGRAM})
  endif()
endif()
