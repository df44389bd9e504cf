# wxWidgets base and XML, wrapped once so every target links the same flags.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS xml base)
add_library(dep_wx INTERFACE)
target_include_directories(dep_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
# FindwxWidgets does not add wxUSE_GUI=0 for a base-only build the way wx-config does.
target_compile_definitions(dep_wx INTERFACE ${wxWidgets_DEFINITIONS} wxUSE_GUI=0)
target_compile_options(dep_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(dep_wx INTERFACE ${wxWidgets_LIBRARIES})
