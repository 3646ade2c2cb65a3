# Unity builds: the sources of a target are compiled in batches, one batch
# being up to TORVIN_UNITY_BATCH files of one directory (in name order), so a
# batch parses its shared headers and instantiates its templates once. Adding
# a file moves batch boundaries only within its own directory.
#
# What a source file compiled this way must respect: the files of a directory
# share one translation unit, so two files of a directory must not both
# define the same name at file scope (in an anonymous namespace, `static`, or
# a macro left defined); give file-local helpers names of their own or put them
# into the class. No `using namespace` at file scope. A file that cannot follow
# this is named in torvin_unity's EXCLUDE list, with the reason.
option(TORVIN_UNITY "Compile sources in batches of one directory" ON)
set(TORVIN_UNITY_BATCH 8 CACHE STRING "Most source files in one unity batch")

# torvin_unity(TARGET [EXCLUDE regex...]) must be called in the directory that
# defines TARGET, since source properties are seen by that directory only.
function(torvin_unity target)
  if(NOT TORVIN_UNITY)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXCLUDE")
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
    cmake_path(GET path PARENT_PATH dir)
    file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${dir})
    string(MAKE_C_IDENTIFIER "${dir}" key)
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
