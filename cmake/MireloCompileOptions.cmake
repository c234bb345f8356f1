# Compiler settings shared by every target of the suite.
#
# Results of the host references are compared bit for bit, so floating-point
# contraction stays off and no flag may trade accuracy for speed
# (-ffast-math) or tie the code to the build machine (-march=native).
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
# Library code is linked both into test programs and into the emulator's
# shared library.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-Wall -Wextra -ffp-contract=off)

if(MIRELO_SANITIZE)
  set(MIRELO_SANITIZER_FLAGS
      -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${MIRELO_SANITIZER_FLAGS})
  add_link_options(${MIRELO_SANITIZER_FLAGS})
endif()
