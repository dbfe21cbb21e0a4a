# Network reachability: a target of its own beside the HTTP one of this folder.
add_library(jib_platform_reachability STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Reachability.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backends/netlink/NetlinkReachability.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backends/scripted/ScriptedReachability.cpp)
target_include_directories(jib_platform_reachability PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(jib_platform_reachability PUBLIC jib_foundation)
