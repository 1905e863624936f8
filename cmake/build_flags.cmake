# The flags of the project's own targets, on interface targets they link rather than for the
# whole tree:
#   celestrova_build     what every build of the tree shares: the float rules, and the sanitizers
#                        of host32-asan (compiled and linked)
#   celestrova_warnings  the warnings the project's code is held to; errors with CELESTROVA_WERROR
#                        (the CI presets), not in a user's own build with another compiler
#   celestrova_test_code the test suites' own code and GoogleTest: compiled once per preset and
#                        run once, so their build time counts, not their speed; the optimised
#                        builds compile them with -Og (the code under test keeps its own flags)
add_library(celestrova_build INTERFACE)
# Every build computes the same float bits: no contraction, and SSE rather than x87 on x86.
target_compile_options(celestrova_build INTERFACE -ffp-contract=off)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "i.86|x86|AMD64|amd64" AND NOT CELESTROVA_ANDROID)
  target_compile_options(celestrova_build INTERFACE -msse2 -mfpmath=sse)
endif()
if(CELESTROVA_SANITIZE)
  target_compile_options(celestrova_build INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(celestrova_build INTERFACE -fsanitize=address,undefined)
endif()

add_library(celestrova_warnings INTERFACE)
target_compile_options(celestrova_warnings INTERFACE -Wall -Wextra $<$<BOOL:${CELESTROVA_WERROR}>:-Werror>)

add_library(celestrova_test_code INTERFACE)
target_compile_options(celestrova_test_code INTERFACE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>)
