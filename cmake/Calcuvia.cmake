# Shared build helpers.

# calcuvia_add_gtest(<target> LABELS <environment> <component>... SOURCES <file>...
#                    [LIBS <lib>...] [ENV <NAME=value>] [SERIAL])
# A GoogleTest executable registered with CTest, one CTest test per test case. Every test
# runs with PoCL's kernel cache off (POCL_KERNEL_CACHE=0). SERIAL runs each test alone, for
# tests whose outcome depends on the machine's speed (a plug-in's fixed run time).
function(calcuvia_add_gtest target)
  cmake_parse_arguments(ARG "SERIAL" "" "LABELS;SOURCES;LIBS;ENV" ${ARGN})
  if(NOT ARG_LABELS)
    message(FATAL_ERROR "calcuvia_add_gtest(${target}): LABELS is required")
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CALCUVIA_TEST_BIN})
  # A list in a property does not survive test discovery: the first label (the
  # environment: unit, gl, pocl, gui, net) goes on each test, the component labels
  # on the directory, which CTest adds to every test in it.
  list(POP_FRONT ARG_LABELS environment)
  set(props LABELS ${environment})
  # PoCL's kernel cache off: every test process then compiles into folders of its own. A
  # shared cache lets the processes of a parallel run build the same programs (and the
  # kernels PoCL compiles at a launch with a new work-group size) into one entry at once,
  # which fails now and then with CL_BUILD_PROGRAM_FAILURE and an empty build log.
  list(APPEND props ENVIRONMENT_MODIFICATION POCL_KERNEL_CACHE=set:0)
  if(ARG_LABELS)
    set_property(DIRECTORY APPEND PROPERTY LABELS ${ARG_LABELS})
  endif()
  if(ARG_ENV)
    list(LENGTH ARG_ENV n)
    if(n GREATER 1)
      message(FATAL_ERROR "calcuvia_add_gtest(${target}): one ENV entry only")
    endif()
    list(APPEND props ENVIRONMENT ${ARG_ENV})
  endif()
  if(ARG_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  # NO_PRETTY_VALUES: a parameterised test's name holds no printed parameter (object bytes
  # that change from build to build), so CTest finds its times of earlier runs and schedules
  # it by them.
  gtest_discover_tests(${target}
    NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${props})
endfunction()

set(CALCUVIA_PLUGIN_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/plugin_exports.map)

# Applies the visibility and naming rules of a test plug-in: "<module>.so" in
# stage/plugins (debug "<module>_d.so"), hidden symbols but the factory (those of the
# linked static libraries too).
function(calcuvia_plugin_properties target)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CALCUVIA_STAGE}/plugins
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    INSTALL_RPATH "$ORIGIN/../lib")
  # template instances of the standard library would be exported otherwise
  target_link_options(${target} PRIVATE -Wl,--version-script=${CALCUVIA_PLUGIN_EXPORTS_MAP} -Wl,--exclude-libs,ALL)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CALCUVIA_PLUGIN_EXPORTS_MAP})
endfunction()

# calcuvia_add_plugin(<module> ENTRY <file> [CALCULATOR <file>...] [DEPENDS <lib>...]
#                     [OUTPUT_DIRECTORY <dir>])
# One test plug-in: "<module>.so" from its entry (the factory), under the plug-in rules
# above, built after the data folder it reads. With CALCULATOR the module's calculator is
# the static library <module>_calculator (its folder is the include folder), which the
# plug-in and the module's tests link; DEPENDS go to the calculator (public) or, without
# one, to the plug-in. OUTPUT_DIRECTORY replaces stage/plugins (fixture plug-ins of tests).
function(calcuvia_add_plugin module)
  cmake_parse_arguments(ARG "" "ENTRY;OUTPUT_DIRECTORY" "CALCULATOR;DEPENDS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_ENTRY)
    message(FATAL_ERROR "calcuvia_add_plugin(${module}): ENTRY <file> [CALCULATOR <file>...] [DEPENDS <lib>...] expected")
  endif()
  add_library(${module} MODULE ${ARG_ENTRY})
  calcuvia_plugin_properties(${module})
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${module} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
  if(ARG_CALCULATOR)
    calcuvia_add_library(${module}_calculator
      SOURCES ${ARG_CALCULATOR}
      INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}
      DEPENDS ${ARG_DEPENDS})
    target_link_libraries(${module} PRIVATE ${module}_calculator)
  else()
    target_link_libraries(${module} PRIVATE ${ARG_DEPENDS})
  endif()
  add_dependencies(${module} calcuvia_data)
endfunction()

# calcuvia_add_library(<name> [SHARED | OBJECT | INTERFACE] [SOURCES <file>...]
#                      [DEPENDS <lib>...] [PRIVATE_DEPENDS <lib>...] [INCLUDES <dir>...])
# One component library. STATIC unless SHARED, OBJECT or INTERFACE is given (an OBJECT
# library puts its objects into everything that links it, static registrations included).
# Symbols are hidden but what the headers mark visible. The public include folders are
# INCLUDES (relative to the calling folder unless absolute), include/ when none is given;
# DEPENDS are public, PRIVATE_DEPENDS private. Every dependency must name a target: a
# misspelt one stops the configure step.
function(calcuvia_add_library name)
  cmake_parse_arguments(ARG "SHARED;OBJECT;INTERFACE" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS;INCLUDES" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "calcuvia_add_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_INCLUDES)
    set(ARG_INCLUDES include)
  endif()
  set(includes)
  foreach(dir IN LISTS ARG_INCLUDES)
    cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND includes ${dir})
  endforeach()
  if(ARG_INTERFACE)
    if(ARG_SOURCES OR ARG_PRIVATE_DEPENDS)
      message(FATAL_ERROR "calcuvia_add_library(${name}): an INTERFACE library has no sources or private dependencies")
    endif()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${includes})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    return()
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "calcuvia_add_library(${name}): SOURCES is required")
  endif()
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  elseif(ARG_OBJECT)
    add_library(${name} OBJECT ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  set_target_properties(${name} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PUBLIC ${includes})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
endfunction()

# calcuvia_system_library(<target> <library name>): an imported target for a library of the
# system that has no CMake package (linked as -l<library name>).
function(calcuvia_system_library target libname)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LIBNAME ${libname})
endfunction()

# The data host serves build/stage/data, which the program syncs into its cache as the folder
# "synchronized"; the tests read "synchronized/data/<data prefix>/". So the authored data
# folder data/ of the repository (and every generated file) lands in the tests' data folder
# build/stage/data/data, e.g. data/qb/src_gl/common/fsq.vs in
# build/stage/data/data/qb/src_gl/common/fsq.vs. calcuvia_data (built by default) stands for
# all of it; tests that read it depend on that target.
set(CALCUVIA_DATA_SOURCE ${CMAKE_SOURCE_DIR}/data)
set(CALCUVIA_STAGE_DATA ${CALCUVIA_STAGE}/data/data)
if(NOT TARGET calcuvia_data)
  add_custom_target(calcuvia_data ALL)
endif()

# calcuvia_data_source(<caller> <name> <file> <source out> <relative out>): the absolute path
# of a file named relative to the calling folder, and its path relative to data/; a file that
# is not below data/ stops the configure step.
function(calcuvia_data_source caller name file source_out relative_out)
  set(source ${file})
  cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  cmake_path(IS_PREFIX CALCUVIA_DATA_SOURCE ${source} NORMALIZE inside)
  if(NOT inside OR NOT EXISTS ${source})
    message(FATAL_ERROR "${caller}(${name}): ${file} is not a file below ${CALCUVIA_DATA_SOURCE}")
  endif()
  cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${CALCUVIA_DATA_SOURCE} OUTPUT_VARIABLE relative)
  set(${source_out} ${source} PARENT_SCOPE)
  set(${relative_out} ${relative} PARENT_SCOPE)
endfunction()

# calcuvia_add_data(<name> FILES <file>...)
# Stages authored data files: each file (relative to the calling folder, which lies below
# data/) is copied to the same place below the tests' data folder, again whenever it changes.
function(calcuvia_add_data name)
  cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_FILES)
    message(FATAL_ERROR "calcuvia_add_data(${name}): FILES <file>... expected")
  endif()
  set(staged)
  foreach(file IN LISTS ARG_FILES)
    calcuvia_data_source(calcuvia_add_data ${name} ${file} source relative)
    set(target_file ${CALCUVIA_STAGE_DATA}/${relative})
    add_custom_command(OUTPUT ${target_file}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${target_file}
      DEPENDS ${source}
      COMMENT "Staging data/${relative}"
      VERBATIM)
    list(APPEND staged ${target_file})
  endforeach()
  add_custom_target(${name} DEPENDS ${staged})
  add_dependencies(calcuvia_data ${name})
endfunction()

# calcuvia_generate_data(<name> GENERATOR <executable target> OUTPUTS <file>...
#                        [OUTPUT_FLAG <flag>] [ARGS <argument>...] [DEPENDS <file>...])
# Generated data, made again when the generator or a DEPENDS file changes. OUTPUTS are
# relative to the tests' data folder (e.g. qb/media/common/x.png). The command is
# "<generator> <ARGS>... <outputs>..." with each output's absolute path, or with OUTPUT_FLAG
# "<generator> <flag> <output>... <ARGS>...". The outputs' folders exist when it runs.
# Generators are deterministic (fixed seeds).
function(calcuvia_generate_data name)
  cmake_parse_arguments(ARG "" "GENERATOR;OUTPUT_FLAG" "OUTPUTS;ARGS;DEPENDS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_GENERATOR OR NOT ARG_OUTPUTS)
    message(FATAL_ERROR "calcuvia_generate_data(${name}): GENERATOR <target> OUTPUTS <file>... expected")
  endif()
  if(NOT TARGET ${ARG_GENERATOR})
    message(FATAL_ERROR "calcuvia_generate_data(${name}): ${ARG_GENERATOR} is not a target")
  endif()
  set(outputs)
  set(output_arguments)
  set(folders)
  foreach(file IN LISTS ARG_OUTPUTS)
    set(output ${CALCUVIA_STAGE_DATA}/${file})
    cmake_path(GET output PARENT_PATH folder)
    list(APPEND outputs ${output})
    list(APPEND folders ${folder})
    if(ARG_OUTPUT_FLAG)
      list(APPEND output_arguments ${ARG_OUTPUT_FLAG})
    endif()
    list(APPEND output_arguments ${output})
  endforeach()
  if(ARG_OUTPUT_FLAG)
    set(command ${ARG_GENERATOR} ${output_arguments} ${ARG_ARGS})
  else()
    set(command ${ARG_GENERATOR} ${ARG_ARGS} ${output_arguments})
  endif()
  list(REMOVE_DUPLICATES folders)
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folders}
    COMMAND ${command}
    DEPENDS ${ARG_GENERATOR} ${ARG_DEPENDS}
    COMMENT "Generating data ${ARG_OUTPUTS}"
    VERBATIM)
  add_custom_target(${name} DEPENDS ${outputs})
  add_dependencies(calcuvia_data ${name})
endfunction()

# The CUDA kernels: nvcc compiles the CUDA C sources of the data folder to PTX at build time.
# A machine without nvcc (CUDA_PATH/bin, /usr/local/cuda/bin or PATH) builds everything else.
find_program(CALCUVIA_NVCC nvcc HINTS $ENV{CUDA_PATH}/bin /usr/local/cuda/bin)
if(CALCUVIA_NVCC)
  message(STATUS "CUDA kernels: PTX modules built with ${CALCUVIA_NVCC}")
else()
  message(STATUS "CUDA kernels: nvcc not found, the PTX modules are not built")
endif()

# calcuvia_compile_ptx(<name> <source.cu> <output.ptx> <key> [<define>...])
# A target compiling one CUDA C source to PTX for compute_75, 64-bit, with data/qb/src_common
# and data/qb on the include path; a warning fails the build. The same source is also built
# as C++ into the executing test driver's module for it (calcuvia_emulated_module), listed
# under the PTX name <key> (the path the module is read under, relative) in the global
# property CALCUVIA_KERNEL_SOURCES: "key<TAB>module file".
function(calcuvia_compile_ptx name source output key)
  set(defines ${ARGN})
  set(depfile ${CMAKE_CURRENT_BINARY_DIR}/${name}.ptx.d)
  list(TRANSFORM defines PREPEND -D)
  set(includes -I${CALCUVIA_DATA_SOURCE}/qb/src_common -I${CALCUVIA_DATA_SOURCE}/qb)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CALCUVIA_NVCC} -ptx -arch=compute_75 -m64 --Werror all-warnings ${defines}
            ${includes} -MD -MF ${depfile} ${source} -o ${output}
    DEPENDS ${source}
    DEPFILE ${depfile}
    COMMENT "Compiling ${key} from CUDA C"
    VERBATIM)
  add_custom_target(${name} DEPENDS ${output})
  calcuvia_emulated_module(${name}_emulated ${source} ${output} ${key} ${ARGN})
endfunction()

# calcuvia_emulated_module(<name> <source.cu> <ptx> <key> [<define>...])
# The test driver's CUDA back end for one module: the CUDA C source compiled as C++ with
# __CUDACC__ and the emulation of what its CUDA branch uses, with an entry table of the PTX's
# entries, as a shared object in the test driver's folder (never staged or installed).
function(calcuvia_emulated_module name source ptx key)
  set(defines ${ARGN})
  set(entries ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  add_custom_command(OUTPUT ${entries}
    COMMAND ${CMAKE_COMMAND} -DPTX=${ptx} -DSOURCE=${source} -DOUTPUT=${entries}
            -P ${PROJECT_SOURCE_DIR}/cmake/emulated_module_source.cmake
    DEPENDS ${ptx} ${PROJECT_SOURCE_DIR}/cmake/emulated_module_source.cmake
    COMMENT "Listing the entries of ${key} for the test driver"
    VERBATIM)
  add_library(${name} MODULE ${entries})
  target_include_directories(${name} PRIVATE ${CALCUVIA_DATA_SOURCE}/qb/src_common ${CALCUVIA_DATA_SOURCE}/qb)
  cmake_path(GET source PARENT_PATH folder)
  target_include_directories(${name} PRIVATE ${folder})
  target_compile_definitions(${name} PRIVATE __CUDACC__ ${defines})
  # the kernels run optimised in every configuration, with this machine's vectors, the maths
  # without errno (a device has none) and no contraction into fused multiply-adds (results stay
  # those of separate operations, as before vectors); the source's own warnings are nvcc's
  target_compile_options(${name} PRIVATE -O3 -march=native -fno-math-errno -ffp-contract=off -w
    -include ${PROJECT_SOURCE_DIR}/qb/cu/testing/emu/include/cuda_emulation.h)
  target_link_libraries(${name} PRIVATE qb_cu_emu_runtime)
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,-Bsymbolic -Wl,--no-undefined)
  # Debug: undefined behaviour in a kernel ends the test that launched it
  set(ubsan $<$<CONFIG:Debug>:-fsanitize=undefined -fno-sanitize-recover=undefined>)
  target_compile_options(${name} PRIVATE "${ubsan}")
  target_link_options(${name} PRIVATE "${ubsan}")
  cmake_path(GET key PARENT_PATH keyFolder)
  cmake_path(GET key FILENAME keyName)
  set(folder ${CMAKE_BINARY_DIR}/testing/cuda_exec/modules/${keyFolder})
  set_target_properties(${name} PROPERTIES
    PREFIX "" OUTPUT_NAME ${keyName} SUFFIX .so
    DEBUG_POSTFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${folder}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  set_property(GLOBAL APPEND PROPERTY CALCUVIA_KERNEL_SOURCES "${key}\t${folder}/${keyName}.so")
  set_property(GLOBAL APPEND PROPERTY CALCUVIA_EMULATED_MODULES ${name})
endfunction()

# calcuvia_add_ptx(<name> SOURCE <file.cu> [DEFINES <NAME[=value]>...])
# One PTX module (a target of calcuvia_data): the CUDA C source below data/ compiled by
# calcuvia_compile_ptx, staged beside the source's place under the name a device of capability
# 5.3 or later reads: "qb/src_cu/ocean/ocean.cu" gives "qb/src_cu/ocean/ocean_v75_m64_cc53.ptx".
# Nothing without nvcc.
function(calcuvia_add_ptx name)
  cmake_parse_arguments(ARG "" "SOURCE" "DEFINES" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_SOURCE)
    message(FATAL_ERROR "calcuvia_add_ptx(${name}): SOURCE <file.cu> [DEFINES <define>...] expected")
  endif()
  calcuvia_data_source(calcuvia_add_ptx ${name} ${ARG_SOURCE} source relative)
  if(NOT CALCUVIA_NVCC)
    return()
  endif()
  cmake_path(REMOVE_EXTENSION relative LAST_ONLY)
  set(key ${relative}_v75_m64_cc53.ptx)
  calcuvia_compile_ptx(${name} ${source} ${CALCUVIA_STAGE_DATA}/${key} ${key} ${ARG_DEFINES})
  add_dependencies(calcuvia_data ${name})
endfunction()
