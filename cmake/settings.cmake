# Settings and warnings that every target of ours links PRIVATE.
add_library(project_settings INTERFACE)
target_compile_definitions(project_settings INTERFACE $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)
if(VORLANDT_SANITIZE)
  target_compile_options(project_settings INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(project_settings INTERFACE -fsanitize=address,undefined)
endif()

add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  $<$<BOOL:${VORLANDT_WERROR}>:-Werror>)

function(vorlandt_target_defaults target)
  target_link_libraries(${target} PRIVATE project_settings project_warnings)
endfunction()
