# Helpers that keep every folder's CMakeLists.txt a one-liner.

# kov_module(NAME [EXCLUDE file...]): the folder's sources as an object library.
function(kov_module name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(srcs)
    add_library(${name} OBJECT ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC kov_platform)
    set_property(GLOBAL APPEND PROPERTY KOV_GAME_OBJECTS ${name})
  endif()
endfunction()

# kov_game_library(): every game folder's objects in one static library.
function(kov_game_library)
  get_property(objs GLOBAL PROPERTY KOV_GAME_OBJECTS)
  set(all)
  foreach(o IN LISTS objs)
    list(APPEND all $<TARGET_OBJECTS:${o}>)
  endforeach()
  add_library(kov_game STATIC ${all})
  target_include_directories(kov_game PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(kov_game PUBLIC kov_platform)
  get_property(libs GLOBAL PROPERTY KOV_GAME_LINK_LIBS)
  if(libs)
    target_link_libraries(kov_game PUBLIC ${libs})
  endif()
endfunction()

# kov_test_folder(NAME): one GoogleTest binary from the folder's *_test.cpp files.
function(kov_test_folder name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE kov_game kov_test_support GTest::gtest GTest::gmock)
  # The suites that need a display or an audio output (*UnderXvfb*, OpenAlWave*) are each one entry of
  # their folder's CMakeLists, run where they can; they are not registered case by case as well.
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 60
                       TEST_FILTER "-*UnderXvfb*:OpenAlWave*"
                       PROPERTIES ENVIRONMENT "KOV_BACKEND=headless;KOV_SOURCE_DIR=${PROJECT_SOURCE_DIR};KOV_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
