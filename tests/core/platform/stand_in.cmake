# The stand-in game runtime that the launch and runtime-child tests start.
add_executable(quorin_stand_in_play ${CMAKE_CURRENT_SOURCE_DIR}/stand_in_play.cpp)
foreach(test_target core_platform_play_process_test core_platform_program_launch_test)
    if(TARGET ${test_target})
        add_dependencies(${test_target} quorin_stand_in_play)
        quorin_test_definitions(${test_target}
            QUORIN_STAND_IN_PLAY="$<TARGET_FILE:quorin_stand_in_play>")
    endif()
endforeach()
