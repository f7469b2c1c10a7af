# Run as: cmake -DSOURCE_DIR=<src/tarnwick> -P check_layers.cmake
#
# Every file under src/tarnwick includes only its own layer and the layers
# below it. A file's layer is its directory directly under src/tarnwick; the
# files directly under src/tarnwick are the top. Fails naming every file that
# includes a layer above its own, or that lives in (or includes) a directory
# that is not a known layer.

# The layers, bottom to top. This list is the one place that orders them.
set(LAYERS support model reading conditions assembly libraries expansion checks lint program_profiles top)

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "SOURCE_DIR is not a directory: '${SOURCE_DIR}'")
endif()

# The layer of a path relative to src/tarnwick, as its index in LAYERS (-1 when unknown).
function(layer_index relative_path out_index out_name)
  string(FIND "${relative_path}" "/" slash)
  if(slash EQUAL -1)
    set(name top)
  else()
    string(SUBSTRING "${relative_path}" 0 ${slash} name)
  endif()
  list(FIND LAYERS "${name}" index)
  set(${out_index} ${index} PARENT_SCOPE)
  set(${out_name} ${name} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.hpp" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
list(SORT files)
set(problems "")
foreach(file IN LISTS files)
  layer_index("${file}" own own_name)
  if(own EQUAL -1)
    string(APPEND problems "\n  ${file}: directory '${own_name}' is not a known layer")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]tarnwick/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]tarnwick/([^\">]*)[\">].*$" "\\1" included "${line}")
    layer_index("${included}" theirs their_name)
    if(theirs EQUAL -1)
      string(APPEND problems "\n  ${file}: includes tarnwick/${included}, which is in no known layer")
    elseif(theirs GREATER own)
      string(APPEND problems
             "\n  ${file} (layer ${own_name}) includes tarnwick/${included} (layer ${their_name}, above it)")
    endif()
  endforeach()
endforeach()

list(JOIN LAYERS " <- " order)
if(problems)
  message(FATAL_ERROR "Layer order (bottom to top): ${order}\nIncludes that go upward:${problems}")
endif()
list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "no source files under ${SOURCE_DIR}")
endif()
message(STATUS "${count} files include only their own layer and those below it (${order})")
