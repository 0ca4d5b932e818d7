# The GPU back end: the device layer, built as the module libvexasparse_cuda.so that
# the library loads when a GPU is first asked for. The library itself is the same
# whatever is chosen here; VEXA_CUDA chooses the module built beside it:
#   AUTO  the CUDA toolkit's when one is found, otherwise none
#   ON    the CUDA toolkit's, which must be found
#   OFF   none: the GPU entry points report that the back end is not installed
#   SIM   the simulated device of cudalib/sim, for testing the back end without a
#         GPU; it is never installed
# Sets VEXA_GPU_BACKEND (cuda, sim or none), the VEXA_DEVICE_LAYER_* lists (the
# module's libraries, and the definitions that tell the tests which module they
# have), VEXA_DEVICE_MODULE_BACK_END (its name at run time) and
# VEXA_DEVICE_MODULE_EXPORTS (its version script). The files of the GPU back end
# are listed in cudalib/CMakeLists.txt.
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

set(VEXA_DEVICE_LAYER_LIBRARIES)
set(VEXA_DEVICE_LAYER_DEFINITIONS)
set(VEXA_DEVICE_MODULE_BACK_END)
set(VEXA_DEVICE_MODULE_EXPORTS)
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
  set(VEXA_DEVICE_LAYER_LIBRARIES CUDA::cudart CUDA::cublas CUDA::cusparse)
  set(VEXA_DEVICE_LAYER_DEFINITIONS VEXA_GPU_BACKEND_CUDA=1)
  set(VEXA_DEVICE_MODULE_BACK_END cuda)
  set(VEXA_DEVICE_MODULE_EXPORTS ${CMAKE_CURRENT_SOURCE_DIR}/cudalib/module/cuda.map)
elseif(VEXA_GPU_BACKEND STREQUAL "sim")
  set(VEXA_DEVICE_LAYER_LIBRARIES OpenMP::OpenMP_CXX)
  set(VEXA_DEVICE_LAYER_DEFINITIONS VEXA_GPU_BACKEND_SIM=1)
  set(VEXA_DEVICE_MODULE_BACK_END simulated)
  # Tests drive the simulation through its controls (cudalib/sim/SimulatedDevice.h)
  # and call its device layer directly.
  set(VEXA_DEVICE_MODULE_EXPORTS ${CMAKE_CURRENT_SOURCE_DIR}/cudalib/module/sim.map)
endif()
message(STATUS "VexaSparse GPU back end: ${VEXA_GPU_BACKEND}")
