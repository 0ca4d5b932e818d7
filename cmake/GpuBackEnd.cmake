# The GPU back end. VEXA_CUDA chooses the device layer the library is built on:
#   AUTO  the CUDA toolkit when one is found, otherwise none
#   ON    the CUDA toolkit, which must be found
#   OFF   none: the GPU platforms and device conversions report "not implemented"
#   SIM   the simulated device of cudalib/sim, for testing the back end without a GPU
# The library never falls back to the simulation at run time.
# Sets VEXA_GPU_BACKEND (cuda, sim or none) and the VEXA_DEVICE_LAYER_* lists.
set(VEXA_CUDA AUTO CACHE STRING "GPU back end: AUTO, ON, OFF or SIM")
set_property(CACHE VEXA_CUDA PROPERTY STRINGS AUTO ON OFF SIM)
string(TOUPPER "${VEXA_CUDA}" vexa_cuda)

set(VEXA_GPU_BACKEND none)
if(vexa_cuda STREQUAL "SIM")
  set(VEXA_GPU_BACKEND sim)
elseif(vexa_cuda STREQUAL "ON" OR vexa_cuda STREQUAL "AUTO")
  include(CheckLanguage)
  if(NOT CMAKE_CUDA_COMPILER AND EXISTS /usr/local/cuda/bin/nvcc)
    set(CMAKE_CUDA_COMPILER /usr/local/cuda/bin/nvcc)
  endif()
  check_language(CUDA)
  if(CMAKE_CUDA_COMPILER)
    set(VEXA_GPU_BACKEND cuda)
  elseif(vexa_cuda STREQUAL "ON")
    message(FATAL_ERROR "VEXA_CUDA=ON but no CUDA compiler was found")
  endif()
elseif(NOT vexa_cuda STREQUAL "OFF")
  message(FATAL_ERROR "VEXA_CUDA must be AUTO, ON, OFF or SIM, not ${VEXA_CUDA}")
endif()

set(VEXA_DEVICE_LAYER_SOURCES)
set(VEXA_DEVICE_LAYER_LIBRARIES)
set(VEXA_DEVICE_LAYER_DEFINITIONS)
if(VEXA_GPU_BACKEND STREQUAL "cuda")
  # Supported GPUs start at compute capability 7.5. Development and CI builds pass
  # one architecture (scripts/build.sh: 75-real); a release build covers them all.
  if(NOT DEFINED CMAKE_CUDA_ARCHITECTURES)
    set(CMAKE_CUDA_ARCHITECTURES "75-real;80-real;90-real;100-real;120-real;120-virtual")
  endif()
  # The device sources need no more than C++17, which this CMake knows how to ask nvcc for.
  set(CMAKE_CUDA_STANDARD 17)
  set(CMAKE_CUDA_STANDARD_REQUIRED ON)
  # One CUDA runtime in the process: the shared one.
  set(CMAKE_CUDA_RUNTIME_LIBRARY Shared)
  enable_language(CUDA)
  find_package(CUDAToolkit REQUIRED)
  # The pre-analysed sparse product (cusparseSpMV_preprocess) came with CUDA 12.4.
  if(CUDAToolkit_VERSION VERSION_LESS 12.4)
    message(FATAL_ERROR "the GPU back end needs CUDA 12.4 or later, found ${CUDAToolkit_VERSION}; "
      "configure with -DVEXA_CUDA=OFF to build without it")
  endif()
  file(GLOB VEXA_DEVICE_LAYER_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cudalib/cuda/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/cudalib/cuda/*.cu)
  set(VEXA_DEVICE_LAYER_LIBRARIES CUDA::cudart CUDA::cublas CUDA::cusparse)
  set(VEXA_DEVICE_LAYER_DEFINITIONS VEXA_GPU_BACKEND_CUDA=1)
elseif(VEXA_GPU_BACKEND STREQUAL "sim")
  file(GLOB VEXA_DEVICE_LAYER_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cudalib/sim/*.cpp)
  set(VEXA_DEVICE_LAYER_DEFINITIONS VEXA_GPU_BACKEND_SIM=1)
endif()
message(STATUS "VexaSparse GPU back end: ${VEXA_GPU_BACKEND}")
