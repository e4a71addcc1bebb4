# Every folder of the module, and every library below it, is one static,
# position-independent library, qel_<folder path, "/" as "_">, made from the
# folder's .cpp files. A folder's CMakeLists.txt names what it really uses:
#
#   qel_library(DEPENDS qel_base qelplatform)
#
# A folder's headers are visible only to what links its library: its include
# root (<build>/include/<target>) holds one link, <folder path> -> the folder,
# so an include of a folder that is not among the dependencies does not
# compile. HEADERS <files> exposes only those files of the folder (for a folder
# whose subfolders are libraries of their own).
#
# libqelImportExport.so holds every library whole and exports only what
# QEL_EXPORT marks; qelmodule links them all, for the tests of the module and
# the benchmarks, which can then reach internal functions.
set_property(GLOBAL PROPERTY QEL_MODULE_LIBRARIES "")

function(qel_library)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "DEPENDS;HEADERS")
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name "qel_${rel}")
  set(root ${PROJECT_BINARY_DIR}/include/${name})

  if(arg_HEADERS)
    set(srcs "")
    foreach(h ${arg_HEADERS})
      qel_link_into_root(${CMAKE_CURRENT_SOURCE_DIR}/${h} ${root}/${rel}/${h})
    endforeach()
  else()
    file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    qel_link_into_root(${CMAKE_CURRENT_SOURCE_DIR} ${root}/${rel})
  endif()

  if(srcs)
    add_library(${name} STATIC ${srcs})
    qel_module_code(${name})
    set(scope PUBLIC)
    set_property(GLOBAL APPEND PROPERTY QEL_MODULE_LIBRARIES ${name})
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${root})
  # Keeps __FILE__ of a header the source path, not the link's.
  target_compile_options(${name} ${scope} "-fmacro-prefix-map=${root}/=${PROJECT_SOURCE_DIR}/")
  target_link_libraries(${name} ${scope} ${arg_DEPENDS})
endfunction()

# Marks a target's sources as module code: a header of the stand-ins
# (platform/sim, qelsim) included there stops the build (qelsim/StandIn.h).
function(qel_module_code target)
  target_compile_definitions(${target} PRIVATE QEL_MODULE_CODE)
endfunction()

function(qel_link_into_root target link)
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${link})
    file(CREATE_LINK ${target} ${link} SYMBOLIC)
  endif()
endfunction()

# Adds every subfolder of the current folder that holds a CMakeLists.txt; a
# subfolder with sources but none is an error rather than code left unbuilt.
function(qel_add_library_folders)
  file(GLOB entries LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/*")
  foreach(d ${entries})
    if(NOT IS_DIRECTORY ${d})
      continue()
    endif()
    if(EXISTS ${d}/CMakeLists.txt)
      add_subdirectory(${d})
    else()
      file(GLOB_RECURSE orphans "${d}/*.cpp")
      if(orphans)
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${d})
        message(FATAL_ERROR "${rel} has sources but no CMakeLists.txt: add one with "
                            "qel_library(DEPENDS <the libraries it uses>)")
      endif()
    endif()
  endforeach()
endfunction()

function(qel_finish_module)
  get_property(libs GLOBAL PROPERTY QEL_MODULE_LIBRARIES)
  add_library(qelmodule INTERFACE)
  target_link_libraries(qelmodule INTERFACE ${libs})

  # The shared library is made of every library's objects; linking the
  # libraries as well brings their usage requirements (and adds no object).
  set(objects "")
  foreach(lib ${libs})
    list(APPEND objects $<TARGET_OBJECTS:${lib}>)
  endforeach()
  add_library(qelImportExport SHARED ${PROJECT_SOURCE_DIR}/ImportExport/QelImportExport.cpp
                                     ${objects})
  qel_module_code(qelImportExport)
  target_link_libraries(qelImportExport PRIVATE ${libs})
  target_link_options(qelImportExport PRIVATE -Wl,--no-undefined)
endfunction()

# One GoogleTest program per test folder, registered with ctest test by test.
# A library below the module is tested on its own: the program of tests/<lib>
# links only qel_<lib> (and what it depends on); the others link the module.
function(qel_test name dir)
  file(GLOB srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${dir})
  string(REPLACE "/" "_" own "qel_${rel}")
  set(under_test qelmodule)
  if(TARGET ${own} AND NOT rel MATCHES "^ImportExport(/|$)")
    set(under_test ${own})
  endif()
  add_executable(${name} ${srcs})
  # GCC 12's object-size warnings misfire at -O2 on standard containers
  # (vector insert and compare); the tests run under AddressSanitizer, which
  # finds the real overruns these warnings are about.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release>:-Wno-stringop-overread
                         -Wno-stringop-overflow -Wno-array-bounds -Wno-restrict>)
  target_link_libraries(${name} PRIVATE qeltestsupport ${under_test} GTest::gtest GTest::gmock)
  set(label unit)
  if(name IN_LIST QEL_TSAN_TEST_PROGRAMS)
    set(label tsan)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                                  LABELS ${label})
endfunction()
