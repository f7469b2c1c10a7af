# The public headers of tarnwick: tarnwick/tarnwick.hpp, which brings in the
# whole public API (the README's), and every header it includes, directly or
# through another. The other headers (the symbol layers, statement
# substitution, the parse road, what a call lends its procedure ...) are the
# library's own: they are not installed, and a public header that included
# one would make it public.

# Sets <out> to the public headers under <root> (the directory that holds
# tarnwick/), as paths relative to it, sorted. The includes are followed with
# a work list.
function(tarnwick_public_headers root out)
  set(found "")
  set(pending tarnwick/tarnwick.hpp)
  while(pending)
    list(POP_BACK pending header)
    list(FIND found "${header}" known)
    if(known GREATER -1)
      continue()
    endif()
    if(NOT EXISTS "${root}/${header}")
      message(FATAL_ERROR "${root}/${header} is missing (a public header includes it)")
    endif()
    list(APPEND found "${header}")
    file(STRINGS "${root}/${header}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"tarnwick/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"(tarnwick/[^\"]*)\".*$" "\\1" included "${line}")
      list(APPEND pending "${included}")
    endforeach()
  endwhile()
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Installs the public headers of <root> under <include dir> (relative to
# CMAKE_INSTALL_PREFIX unless absolute); run by `cmake --install`, so that
# it follows the headers as they are then.
function(tarnwick_install_public_headers root include_dir)
  if(NOT IS_ABSOLUTE "${include_dir}")
    set(include_dir "${CMAKE_INSTALL_PREFIX}/${include_dir}")
  endif()
  tarnwick_public_headers("${root}" headers)
  foreach(header IN LISTS headers)
    get_filename_component(directory "${header}" DIRECTORY)
    file(INSTALL DESTINATION "${include_dir}/${directory}" TYPE FILE FILES "${root}/${header}")
  endforeach()
endfunction()
