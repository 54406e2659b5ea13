# tovana_add_library(name SOURCES... [DEPS libs...])
# Declares the static library of one subsystem: tovana_<name>, with src/ as include root.
function(tovana_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(tovana_${name} STATIC ${ARG_SOURCES})
    target_include_directories(tovana_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(tovana_${name} PUBLIC ${ARG_DEPS})
endfunction()

# tovana_add_test(name SOURCES... [DEPS libs...] [GUI] [RESOURCE_LOCK resource])
# A GoogleTest binary run by ctest. The shared main creates the Qt application object
# (QApplication with GUI, defaulting QT_QPA_PLATFORM to offscreen). Tests that share a
# resource of the machine (the CUPS scheduler and its queues) name it in RESOURCE_LOCK, so
# that ctest never runs two of them at once.
function(tovana_add_test name)
    # SERVER: the test's cases need the PostgreSQL test server (ctest fixture pg_server).
    cmake_parse_arguments(ARG "GUI;SERVER" "RESOURCE_LOCK" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE tovana_test_main_gui)
    else()
        target_link_libraries(${name} PRIVATE tovana_test_main)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
    target_compile_definitions(${name} PRIVATE TOVANA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               TOVANA_BINARY_DIR="${PROJECT_BINARY_DIR}")
    set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    if(ARG_RESOURCE_LOCK)
        list(APPEND properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
    if(ARG_SERVER)
        list(APPEND properties FIXTURES_REQUIRED pg_server)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
