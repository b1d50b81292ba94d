find_package(GTest REQUIRED)
include(GoogleTest)

# vesk_add_tests(<prefix> LIBS <libs...> [LABELS <labels...>] [ENV <k=v...>]
#                [SOURCES <files...>] [INCLUDES <dirs...>] [DEFINES <defs...>]
#                [DEPENDS <targets...>] [PROGRAM])
# Makes one test executable per *_test.cpp file of the calling folder, each
# with the extra sources, include folders, definitions and dependencies.
# PROGRAM: the tests read the build's program folder (VESK_PROGRAM_DIR) and
# its drawn skin.
function(vesk_add_tests prefix)
  cmake_parse_arguments(ARG "PROGRAM" "" "LIBS;LABELS;ENV;SOURCES;INCLUDES;DEFINES;DEPENDS"
                        ${ARGN})
  if(ARG_PROGRAM)
    list(APPEND ARG_DEFINES VESK_PROGRAM_DIR="${VESK_PROGRAM_DIR}")
    if(TARGET vesk_skin_files)
      list(APPEND ARG_DEPENDS vesk_skin_files)
    endif()
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    set(target ${prefix}_${name})
    add_executable(${target} ${src} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} vesk_testsupport GTest::gmock GTest::gtest_main)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    if(ARG_INCLUDES)
      target_include_directories(${target} PRIVATE ${ARG_INCLUDES})
    endif()
    if(ARG_DEFINES)
      target_compile_definitions(${target} PRIVATE ${ARG_DEFINES})
    endif()
    if(ARG_DEPENDS)
      add_dependencies(${target} ${ARG_DEPENDS})
    endif()
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    # PROPERTIES of gtest_discover_tests loses the list structure (a second
    # label became a property name), so the list-valued properties are set on
    # the discovered tests by a file that ctest reads after the discovery.
    set(labels ${prefix} ${ARG_LABELS})
    set(values "LABELS [==[${labels}]==]")
    if(ARG_ENV)
      string(APPEND values " ENVIRONMENT [==[${ARG_ENV}]==]")
    endif()
    # Tests on the one X server of scripts/test grab the screen, the keyboard
    # and the root window's keys: they take turns, the others run beside them.
    if("xvfb" IN_LIST ARG_LABELS)
      string(APPEND values " RESOURCE_LOCK x-server")
    endif()
    set(props ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
    file(WRITE ${props}
      "if(DEFINED ${target}_TESTS)\n"
      "  set_tests_properties(\${${target}_TESTS} PROPERTIES ${values})\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props})
  endforeach()
endfunction()
