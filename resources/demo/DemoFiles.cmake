# Copies the demo files (*.json beside this file) into the bundle's "demo" folder at build
# time. Included from frontend/CMakeLists.txt.
file(GLOB JIB_DEMO_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.json)
set(JIB_DEMO_BUNDLE_DIR ${PROJECT_BINARY_DIR}/bundle/demo)
set(JIB_DEMO_OUTPUTS "")
foreach(source ${JIB_DEMO_FILES})
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${JIB_DEMO_BUNDLE_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${JIB_DEMO_BUNDLE_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${JIB_DEMO_BUNDLE_DIR}/${name}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND JIB_DEMO_OUTPUTS ${JIB_DEMO_BUNDLE_DIR}/${name})
endforeach()
add_custom_target(jib_demo_files ALL DEPENDS ${JIB_DEMO_OUTPUTS})
