# Our own targets get strict warnings; third-party headers are pulled in as system headers by Qt's
# imported targets, so they do not trip -Werror.
function(aerolux_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  # A unity source includes the .cpp files of its batch, so GCC takes the types of their anonymous
  # namespaces (and the frames of coroutines that hold such lambdas) for types of a header.
  if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
  if(AEROLUX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # At -O3 (the Release build) GCC 12 inlines libstdc++'s string and copy code far enough to
    # report overlapping or out-of-bounds copies that cannot happen (GCC bugs 105329, 105651).
    # They stay visible there as warnings; the other builds keep them as errors.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
      target_compile_options(${target} PRIVATE
        "$<$<CONFIG:Release>:-Wno-error=array-bounds;-Wno-error=restrict>"
        "$<$<CONFIG:Release>:-Wno-error=stringop-overflow;-Wno-error=stringop-overread>")
    endif()
  endif()
endfunction()
