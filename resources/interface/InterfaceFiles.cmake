# Copies the interface files (*.json beside this file) into the bundle's "interface"
# folder at build time. Included from platform/ui/CMakeLists.txt.
file(GLOB JIB_INTERFACE_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.json)
set(JIB_INTERFACE_BUNDLE_DIR ${PROJECT_BINARY_DIR}/bundle/interface)
set(JIB_INTERFACE_OUTPUTS "")
foreach(source ${JIB_INTERFACE_FILES})
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${JIB_INTERFACE_BUNDLE_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${JIB_INTERFACE_BUNDLE_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${JIB_INTERFACE_BUNDLE_DIR}/${name}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND JIB_INTERFACE_OUTPUTS ${JIB_INTERFACE_BUNDLE_DIR}/${name})
endforeach()
add_custom_target(jib_interface_files ALL DEPENDS ${JIB_INTERFACE_OUTPUTS})
