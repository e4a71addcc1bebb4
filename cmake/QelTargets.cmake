# The module's code is one static, position-independent library, qelmodule,
# gathered from the folders that call qel_add_module_sources(). It is linked
# whole into libqelImportExport.so, whose exports are only what QEL_EXPORT
# marks, and directly into the tests, which can then reach internal functions.
set_property(GLOBAL PROPERTY QEL_MODULE_SOURCES "")

function(qel_add_module_sources dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  set_property(GLOBAL APPEND PROPERTY QEL_MODULE_SOURCES ${srcs})
endfunction()

function(qel_finish_module)
  get_property(srcs GLOBAL PROPERTY QEL_MODULE_SOURCES)
  set(entry ${PROJECT_SOURCE_DIR}/ImportExport/QelImportExport.cpp)
  list(REMOVE_ITEM srcs ${entry})
  if(NOT srcs)
    set(srcs ${entry})
  endif()
  add_library(qelmodule STATIC ${srcs})
  target_include_directories(qelmodule PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(qelmodule PUBLIC QEL_BUILDING_MODULE)
  target_link_libraries(qelmodule PUBLIC qelplatform Boost::headers ICU::uc ICU::io ICU::i18n
                                         XercesC::XercesC PkgConfig::FFMPEG)

  add_library(qelImportExport SHARED ${entry})
  target_link_libraries(qelImportExport PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,qelmodule>")
  target_link_options(qelImportExport PRIVATE -Wl,--no-undefined)
endfunction()

# One GoogleTest program per test folder, registered with ctest test by test.
function(qel_test name dir)
  file(GLOB srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  # GCC 12's object-size warnings misfire at -O2 on standard containers
  # (vector insert and compare); the tests run under AddressSanitizer, which
  # finds the real overruns these warnings are about.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release>:-Wno-stringop-overread
                         -Wno-stringop-overflow -Wno-array-bounds -Wno-restrict>)
  target_link_libraries(${name} PRIVATE qeltestsupport qelmodule GTest::gtest GTest::gmock)
  set(label unit)
  if(name IN_LIST QEL_TSAN_TEST_PROGRAMS)
    set(label tsan)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                                  LABELS ${label})
endfunction()
