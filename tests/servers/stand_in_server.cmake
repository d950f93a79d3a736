# The stand-in dedicated server, and the tests that start it.
add_executable(quorin_stand_in_server ${CMAKE_CURRENT_LIST_DIR}/stand_in_server.cpp)
target_link_libraries(quorin_stand_in_server PRIVATE quorin_servers)
foreach(t servers_managed_process_test servers_instance_service_test servers_package_service_test)
    if(TARGET ${t})
        add_dependencies(${t} quorin_stand_in_server)
        quorin_test_definitions(${t}
            QUORIN_STAND_IN_SERVER="$<TARGET_FILE:quorin_stand_in_server>")
    endif()
endforeach()
