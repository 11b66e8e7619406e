# Our own targets get strict warnings; third-party headers are pulled in as system headers by Qt's
# imported targets, so they do not trip -Werror.
function(aerolux_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(AEROLUX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
