# Build types: Release (optimised, for the example host and benchmarks),
# Check (AddressSanitizer + UndefinedBehaviorSanitizer, for the tests) and
# Tsan (ThreadSanitizer, for the threaded code's tests).
set(QEL_WARNINGS -Wall -Wextra -Wno-unused-parameter)
add_compile_options(${QEL_WARNINGS})

# The check build also stops on any warning and checks the standard library's
# preconditions (element access in range, non-empty front and back).
set(CMAKE_CXX_FLAGS_CHECK "-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined -Werror -D_GLIBCXX_ASSERTIONS")
set(CMAKE_C_FLAGS_CHECK "${CMAKE_CXX_FLAGS_CHECK}")
set(CMAKE_EXE_LINKER_FLAGS_CHECK "-fsanitize=address,undefined")
set(CMAKE_SHARED_LINKER_FLAGS_CHECK "-fsanitize=address,undefined")

set(CMAKE_CXX_FLAGS_TSAN "-O1 -g -fno-omit-frame-pointer -fsanitize=thread")
set(CMAKE_C_FLAGS_TSAN "${CMAKE_CXX_FLAGS_TSAN}")
set(CMAKE_EXE_LINKER_FLAGS_TSAN "-fsanitize=thread")
set(CMAKE_SHARED_LINKER_FLAGS_TSAN "-fsanitize=thread")

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()
