# The hardening that Debian builds its packages with, for every optimised build of the
# programs: fortified C library calls, a stack protector, a read-only relocation table
# bound at start-up, position-independent executables. Sanitizer and fuzz trees check
# memory and threads themselves (the fortified calls would go past their interceptors),
# and a Debug tree is not optimised, which _FORTIFY_SOURCE needs.
if(NOT CMAKE_BUILD_TYPE STREQUAL Debug AND NOT VOXTHIN_SANITIZE AND NOT VOXTHIN_TSAN
   AND NOT VOXTHIN_FUZZ)
  # -U first: a compiler that defines it already would warn about a second definition.
  # -fPIE, not CMake's -fPIC for the static libraries: they only go into the programs.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fPIE)
  add_link_options(-pie -Wl,-z,relro -Wl,-z,now)
endif()
