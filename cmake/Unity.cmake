# Unity builds: the sources of a target are compiled in batches, one batch
# being up to TORVIN_UNITY_BATCH files of one directory (in name order), so a
# batch parses its shared headers and instantiates its templates once. Adding
# a file moves batch boundaries only within its own directory. Test programs
# batch ACROSS_DIRECTORIES: up to TORVIN_UNITY_BATCH files of the program in
# path order, their "directory" below being the whole program.
#
# What every source file must respect, since any two files of one directory
# may end up in one translation unit:
# - no two files of a directory define the same file-local name (in an
#   anonymous namespace or `static`: helpers, constants, fixtures, typedefs),
#   nor two headers of a test program the same name in a namespace;
#   share one in a header (tests/support for tests), or name it after its file;
# - a macro defined in a .cpp is #undef'd at its end;
# - no `using namespace` at file scope, and `using X::Y;` only where no other
#   file of the directory means another Y by that name;
# - each file still includes what it uses (TORVIN_UNITY=OFF builds one by one).
# Clashes show as "redefinition" or "ambiguous" errors in a unity_*.cxx file;
# configuring with -DTORVIN_UNITY_BATCH=1000 puts each directory into one batch
# and so finds every clash at once.
option(TORVIN_UNITY "Compile sources in batches of one directory" ON)
set(TORVIN_UNITY_BATCH 8 CACHE STRING "Most source files in one unity batch")

# torvin_unity(TARGET [ACROSS_DIRECTORIES] [EXCLUDE regex...]) must be called
# in the directory that defines TARGET, since source properties are seen by
# that directory only.
function(torvin_unity target)
  if(NOT TORVIN_UNITY)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "ACROSS_DIRECTORIES" "" "EXCLUDE")
  get_target_property(sources ${target} SOURCES)
  get_target_property(target_dir ${target} SOURCE_DIR)
  set(by_dir "")
  set(dirs "")
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${target_dir} NORMALIZE OUTPUT_VARIABLE path)
    # Generated files and files built with their own definitions stay apart.
    get_source_file_property(generated ${path} GENERATED)
    get_source_file_property(definitions ${path} COMPILE_DEFINITIONS)
    if(generated OR definitions)
      continue()
    endif()
    set(skip FALSE)
    foreach(pattern IN LISTS arg_EXCLUDE)
      if(path MATCHES "${pattern}")
        set(skip TRUE)
      endif()
    endforeach()
    if(skip)
      continue()
    endif()
    if(arg_ACROSS_DIRECTORIES)
      set(key ${target})
    else()
      cmake_path(GET path PARENT_PATH dir)
      file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${dir})
      string(MAKE_C_IDENTIFIER "${dir}" key)
    endif()
    list(APPEND dirs ${key})
    list(APPEND files_${key} ${path})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  foreach(key IN LISTS dirs)
    list(SORT files_${key})
    set(index 0)
    set(count 0)
    foreach(path IN LISTS files_${key})
      if(count EQUAL TORVIN_UNITY_BATCH)
        math(EXPR index "${index} + 1")
        set(count 0)
      endif()
      math(EXPR count "${count} + 1")
      set_source_files_properties(${path} PROPERTIES UNITY_GROUP "${key}_${index}")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
